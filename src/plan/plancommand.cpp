// SPDX-License-Identifier: MIT
#include "plancommand.h"

#include "apply.h"
#include "plangather.h"
#include "check/printers.h"
#include "core/shownname.h"
#include "core/nativenames.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {
void complain(const QString &message)
{
    std::fprintf(stderr, "brevitool-check: %s\n", qPrintable(message));
}

QString shown(const std::string &bytes)
{
    return QString::fromStdString(shownName(bytes));
}
}

int writePlanFile(const QString &path, const std::vector<std::unique_ptr<FolderVisitor>> &visitors,
                  std::uint64_t entries, PlanFormat format)
{
    bool unreadable = false;
    for (const std::unique_ptr<FolderVisitor> &visitor : visitors) {
        for (const std::string &problem : static_cast<PlanGather &>(*visitor).unreadableFolders) {
            complain(QStringLiteral("cannot read %1").arg(shown(problem)));
            unreadable = true;
        }
    }
    std::uint64_t rows = 0;
    for (const std::unique_ptr<FolderVisitor> &visitor : visitors)
        rows += static_cast<PlanGather &>(*visitor).rowCount;
    QSaveFile file(path);
    const auto write = [&file](std::string_view part) {
        return file.write(part.data(), qint64(part.size())) == qint64(part.size());
    };
    if (!file.open(QIODevice::WriteOnly) || !writePlanText(gatheredRowTexts(visitors), format, write)
        || !file.commit()) {
        complain(QStringLiteral("cannot write the plan %1: %2").arg(path, file.errorString()));
        return 2;
    }
    complain(QStringLiteral("%1 entries checked, %2 to rename in the plan %3")
                 .arg(grouped(entries), grouped(rows), path));
    return unreadable ? 2 : rows == 0 ? 0 : 1;
}

int applyPlanFile(const QString &path, const DiscTarget &target, bool showProgress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read the plan %1: %2").arg(path, file.errorString()));
        return 2;
    }
    const QByteArray text = file.readAll();
    std::string error;
    const std::optional<Plan> plan = readPlan(std::string_view(text.constData(), size_t(text.size())), &error);
    if (!plan) {
        complain(QStringLiteral("%1 is no plan that can be applied: %2; nothing was renamed")
                     .arg(path, QString::fromStdString(error)));
        return 2;
    }
    Journal journal;
    if (!journal.create(path, plan->format, &error)) {
        complain(QStringLiteral("cannot make a journal beside %1: %2; nothing was renamed")
                     .arg(path, QString::fromStdString(error)));
        return 2;
    }

    bool progressShown = false;
    QElapsedTimer clock, sinceShown;
    clock.start();
    sinceShown.start();
    const auto clearProgress = [&] {
        if (progressShown)
            std::fputs("\r\033[K", stderr);
        progressShown = false;
    };
    ApplyCounts counts;
    const bool journalled = applyPlan(*plan, target, journal, counts,
        [&](const PlanRow &row, const std::string &reason) {
            clearProgress();
            complain(QStringLiteral("line %1: %2/%3 not renamed: %4")
                         .arg(QString::number(row.line), shown(row.folder), shown(row.name),
                              QString::fromStdString(reason)));
        },
        [&](std::uint64_t done) {
            if (!showProgress || clock.elapsed() < 1000 || sinceShown.elapsed() < 250)
                return;
            sinceShown.restart();
            std::fprintf(stderr, "\r\033[Kbrevitool-check: %s of %s rows applied...",
                         qPrintable(grouped(done)), qPrintable(grouped(plan->rows.size())));
            progressShown = true;
        });
    clearProgress();
    const bool finished = journal.finish();
    if (!journalled || !finished) {
        complain(QStringLiteral("cannot write the journal %1: %2; renaming stopped")
                     .arg(journal.path(), journal.problem()));
    }
    complain(QStringLiteral("%1 renamed, %2 not renamed, %3 unchanged in %4 s; %5 undoes it")
                 .arg(grouped(counts.renamed), grouped(counts.failed), grouped(counts.unchanged),
                      QString::number(clock.elapsed() / 1000.0, 'f', 2),
                      QStringLiteral("--apply ") + journal.path()));
    return !journalled || !finished ? 2 : counts.failed > 0 ? 1 : 0;
}
