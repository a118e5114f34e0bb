#include "startup/upgrade_launch.h"

#include <QProcess>
#include <QRegularExpression>

#include "common/files.h"
#include "common/numbers.h"
#include "startup/update_descriptor.h"

namespace tally {

std::string UpgradeProgramPath() {
    return ProgramDirFile(kUpgradeProgramName);
}

QStringList UpgradeArguments(const std::string& upgradeFiles) {
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    QStringList arguments{QString::fromStdString(DecimalText(kUpdateLevel))};
    arguments += QString::fromLocal8Bit(upgradeFiles).split(kBlanks, Qt::SkipEmptyParts);
    return arguments;
}

bool StartUpgradeProgram(const std::string& upgradeFiles) {
    const QString program = QString::fromLocal8Bit(UpgradeProgramPath());
    if (!IsOrdinaryFile(UpgradeProgramPath()))
        return false;
    return QProcess::startDetached(program, UpgradeArguments(upgradeFiles),
                                   QString::fromLocal8Bit(ProgramDir()));
}

}  // namespace tally
