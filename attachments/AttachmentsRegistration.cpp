#include "AttachmentsRegistration.h"

#include "FileContent.h"
#include "Services.h"

void RegisterAttachments()
{
    Services().attachments.FetchFileContent.set(FetchFileContent);
}
