#include "effects/EffectCommands.h"

#include "effects/EchoCommand.h"
#include "effects/EqlizFrm.h"
#include "effects/ModulateCommand.h"
#include "effects/NoiseFilterCommand.h"
#include "effects/ReverbCommand.h"
#include "effects/SilenceDeleteCommand.h"
#include "effects/StretchCommand.h"
#include "platform/ControlName.h"
#include "shell/MotherFrm.h"

#include <QAction>

#include <functional>
#include <utility>

void InstallEffectCommands(MotherFrm& main)
{
    for (int16_t i = 0; i <= 1; ++i) {
        QAction* a = main.MenuAction(ControlName("EffectNoisReduMnu", i));
        if (!a)
            continue;
        MotherFrm::MarkCommandInstalled(a);
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &main, [i] { EffectNoisReduMnu_Click(i); });
    }
    for (int16_t i = 0; i <= 1; ++i) {
        QAction* a = main.MenuAction(ControlName("Equalize_Mnu", i));
        if (!a)
            continue;
        MotherFrm::MarkCommandInstalled(a);
        a->setEnabled(true);
        MotherFrm* m = &main;
        QObject::connect(a, &QAction::triggered, &main, [i, m] { Equalize_Mnu_Click(i, m); });
    }
}

void InstallTimeCommandsA(MotherFrm& main)
{
    auto wire = [&main](const QString& name, std::function<void()> run) {
        QAction* a = main.MenuAction(name);
        if (!a)
            return;
        MotherFrm::MarkCommandInstalled(a);
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &main, run);
    };
    wire(QStringLiteral("Modulate_Mnu"), [] { Modulate_Mnu_Click(); });
    for (int16_t i = 0; i <= 1; ++i)
        wire(ControlName("Stretch_Mnu", i), [i] { Stretch_Mnu_Click(i); });
    wire(QStringLiteral("DeleteSilence_Mnu"), [] { DeleteSilence_Mnu_Click(); });
}

void InstallTimeCommandsB(MotherFrm& main, std::function<void()> reverbReseed)
{
    const std::pair<const char*, std::function<void()>> items[] = {
        {"Echo_Mnu", [] { Echo_Mnu_Click(); }},
        {"Reverb_Mnu", [reverbReseed] { Reverb_Mnu_Click(reverbReseed); }}};
    for (const auto& [name, click] : items) {
        QAction* a = main.MenuAction(QString::fromLatin1(name));
        if (!a)
            continue;
        MotherFrm::MarkCommandInstalled(a);
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &main, [click] { click(); });
    }
}
