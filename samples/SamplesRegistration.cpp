/*
 * Registers the sample list as a tab window and installs the picker command. The command shows the
 * picker modally and copies its picked rows only when the pick was confirmed.
 */
#include "SamplesRegistration.h"

#include "AA_GoodsList.h"
#include "AA_GoodsSelect1.h"
#include "Main.h"
#include "MemTable.h"
#include "Services.h"

void RegisterSamples()
{
    TFrm_Main::RegisterTabWindow(QStringLiteral("B_B_GoodsListClick"),
                                 [](QWidget *owner) { return new TFrm_AA_GoodsList(owner); });
    Services().samples.PickSamples.set([](QWidget *owner, int pickMode, MemTable &picked) {
        TFrm_AA_GoodsSelect1 picker(owner);
        picker.PickMode = pickMode;
        picker.exec();
        if (picker.PickConfirmed != 1)
            return false;
        picked.copyFrom(picker.FDM_Detail1());
        return true;
    });
}
