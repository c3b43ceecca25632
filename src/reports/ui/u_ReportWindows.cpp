#include "reports/ui/u_ReportWindows.h"

#include "reports/ui/u_PDFViewer.h"
#include "reports/ui/u_ReportDesigner.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

namespace kv {

TReportWindows::TReportWindows(IUserPrompt& prompt, bool maintenance, std::filesystem::path programFolder,
                               TNotes notes, QWidget* parent)
    : prompt_(prompt), maintenance_(maintenance), programFolder_(std::move(programFolder)), notes_(std::move(notes)),
      parent_(parent) {}

std::string TReportWindows::Notes(bool bidNotes, bool asText) {
    return notes_ ? notes_(bidNotes, asText) : std::string();
}

void TReportWindows::ShowPdf(const std::filesystem::path& pdf) {
    ShowPDFFile(QString::fromStdString(pdf.string()), 1);
}

bool TReportWindows::Print(TLoadedReport& report, bool askPrinter) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(report.report.name));
    if (askPrinter) {
        QPrintDialog dialog(&printer, parent_);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    // The printer gets the pages of the same PDF a preview shows.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString pdf = scratch.filePath(QStringLiteral("print.pdf"));
    RenderReportToPdf(report.report, report.data, pdf.toStdString());
    return ShowPDFFile(pdf, 2, &printer);
}

void TReportWindows::Design(TLoadedReport& report, const std::filesystem::path& templatePath) {
    DesignReport(report.report, report.data, templatePath, parent_);
}

} // namespace kv
