#pragma once

class ActionRegistry;
class Reply;
struct ActionContext;

// Each domain's actions; a new domain adds its function here and to allActions().
void registerSessionActions(ActionRegistry &registry);   // connection test, login, password
void registerDataActions(ActionRegistry &registry);      // generic reads and writes
void registerBillActions(ActionRegistry &registry);      // bill saves, numbers, audits and deletions
void registerFileActions(ActionRegistry &registry);      // downloads
void registerPrintActions(ActionRegistry &registry);     // print styles
void registerSystemActions(ActionRegistry &registry);    // refresh, backup, stock warnings
void registerGridConfigActions(ActionRegistry &registry); // grid column configurations
void registerEditMultiActions(ActionRegistry &registry);  // a master row with its detail rows
void registerTreeActions(ActionRegistry &registry);      // category trees
void registerImportActions(ActionRegistry &registry);    // rows of imported sheets

// "AA_EditBill/" with modalflag 100: the account settings and numbering rules (SettingsActions.cpp).
Reply saveSettings(ActionContext &ctx);
