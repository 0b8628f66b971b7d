#include "AttachmentsRegistration.h"

#include "FileContent.h"
#include "ImportsRegistration.h"
#include "Services.h"

void RegisterAttachments()
{
    Services().attachments.FetchFileContent.set(FetchFileContent);
    RegisterImports();
}
