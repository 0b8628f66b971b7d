#pragma once

// The entry points of the attachments.
void RegisterAttachments();
