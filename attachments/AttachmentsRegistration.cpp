/*
 * Installs the attachments' entry points: file fetching, and a browser shown modally for a given
 * owner triple. It then registers the imports.
 */
#include "AttachmentsRegistration.h"

#include "Clt_PicFile1.h"
#include "FileContent.h"
#include "ImportsRegistration.h"
#include "Services.h"

void RegisterAttachments()
{
    Services().attachments.FetchFileContent.set(FetchFileContent);
    Services().attachments.ShowAttachments.set([](QWidget *owner, int referBillType, int referMasterId,
                                                   int referDetailId) {
        TFrm_Clt_PicFile1 browser(owner);
        browser.ReferBillType = referBillType;
        browser.ReferMasterId = referMasterId;
        browser.ReferDetailId = referDetailId;
        // exec blocks until the browser closes; the browser lives on the stack of this call.
        browser.exec();
    });
    RegisterImports();
}
