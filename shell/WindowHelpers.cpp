#include "WindowHelpers.h"

#include "LoginState.h"
#include "Rights.h"

#include <QMenu>
#include <QWidget>

void EnsureMinFormSize(QWidget *form)
{
    form->resize(MinFormSize(form->size()));
}

void FitFormToMainWindow(QWidget *form)
{
    form->resize(MainWindowFitSize(MainClientWidth, MainClientHeight));
}

void PopupBelow(QWidget *control, QMenu *menu)
{
    menu->popup(control->mapToGlobal(QPoint(0, control->height())));
}
