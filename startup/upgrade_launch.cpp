/*
 * Starts the upgrade program from the program's folder, detached, with that folder as its working
 * directory.
 */
#include "startup/upgrade_launch.h"

#include <QProcess>
#include <QRegularExpression>

#include "common/files.h"
#include "common/numbers.h"
#include "startup/update_descriptor.h"

namespace tally {

std::string UpgradeProgramPath(const ProgramFolder& folder) {
    return folder.File(kUpgradeProgramName);
}

QStringList UpgradeArguments(const std::string& upgradeFiles) {
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    QStringList arguments{QString::fromStdString(DecimalText(kUpdateLevel))};
    // SkipEmptyParts drops the pieces that leading, trailing or repeated blanks would make: "
    // a.zip  b.zip\n" gives "2", "a.zip", "b.zip", and an empty value gives "2" alone.
    arguments += QString::fromLocal8Bit(upgradeFiles).split(kBlanks, Qt::SkipEmptyParts);
    return arguments;
}

bool StartUpgradeProgram(const ProgramFolder& folder, const std::string& upgradeFiles) {
    const std::string path = UpgradeProgramPath(folder);
    // Nothing is started unless the path names an ordinary file.
    if (!IsOrdinaryFile(path))
        return false;
    return QProcess::startDetached(QString::fromLocal8Bit(path), UpgradeArguments(upgradeFiles),
                                   QString::fromLocal8Bit(folder.Dir()));
}

}  // namespace tally
