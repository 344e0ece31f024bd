/*
 * Puts together the closing message of a run from the lists gathered in RunOutcome. The first part
 * depends only on whether the run was stopped; AddSection then appends the lists in a fixed order.
 * An empty list adds nothing, so a run that finished with nothing to mention says just "Ok".
 */
#include "final_report.h"

namespace {

constexpr qsizetype kMaxNamesShown = 10;

void AddSection(QString& report, const QString& heading, const QStringList& names) {
    if (names.isEmpty()) {
        return;
    }
    report += QStringLiteral("\n\n") + heading;
    for (const QString& name : names.mid(0, kMaxNamesShown)) {
        report += u'\n' + name;
    }
    // Thirteen names give ten lines and "... и ещё 3".
    if (names.size() > kMaxNamesShown) {
        report += QStringLiteral("\n... и ещё %1").arg(names.size() - kMaxNamesShown);
    }
}

} // namespace

QString FinalReport(const RunOutcome& outcome) {
    QString report = outcome.stopped
                         ? QStringLiteral("Перекодирование остановлено.\nПерекодировано файлов: %1 из %2.")
                               .arg(outcome.converted)
                               .arg(outcome.files)
                         : QStringLiteral("Ok");
    AddSection(report, QStringLiteral("Не удалось открыть, файлы пропущены:"), outcome.notOpened);
    AddSection(report, QStringLiteral("Не обычные файлы (канал, устройство), пропущены:"),
               outcome.notRegular);
    AddSection(report, QStringLiteral("Двоичные данные, не текст, файлы пропущены:"), outcome.binary);
    // The heading gives the full count, even when fewer names are shown below it.
    AddSection(report,
               QStringLiteral("Похоже, не в кодировке WP 4.2 (%1), перекодированы как WP 4.2 - проверьте:")
                   .arg(outcome.foreign.size()),
               outcome.foreign);
    AddSection(report, QStringLiteral("В каталоге назначения это ссылки на исходные файлы, не записаны:"),
               outcome.leadsToSource);
    return report;
}
