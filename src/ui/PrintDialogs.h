#pragma once
// The Print button's windows: where the catalog goes (a printer or a PDF file), and the
// progress window that follows the printing and can stop it.
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "src/print/PdfCatalogDevice.h"
#include "src/print/PrintCatalog.h"

class wxButton;
class wxChoice;
class wxGauge;
class wxSpinCtrl;
class wxTextCtrl;
class CLibraryDlg;
class Directory;

// The print queues the system knows (`lpstat -e`), the default one first; none without a
// print server.
std::vector<std::string> ListPrintQueues();

class CPrintDlg : public wxDialog {
public:
    // The first entry of the printer choice: the catalog as a PDF file.
    static constexpr const char* kPdfEntry = "PDF file";

    CPrintDlg(wxWindow* parent, const std::string& defaultFile,
              const std::vector<std::string>& queues);

    bool ToPdfFile() const;
    std::string Queue() const; // the chosen print queue ("" for a PDF file)
    std::string FilePath() const;
    int Copies() const;
    PaperSize Paper() const;

    wxChoice* m_choicePrinter = nullptr;
    wxSpinCtrl* m_spinCopies = nullptr;
    wxChoice* m_choicePaper = nullptr;
    wxTextCtrl* m_editFile = nullptr;
    wxButton* m_btnBrowse = nullptr;

private:
    void UpdateControls();
    void OnBrowse();
    void OnOk();
    std::vector<std::string> m_queues;
};

// Dialog 147: the progress bar over the rows of the catalog, and a Cancel button.
class CPrintProgressDlg : public wxDialog, public CatalogProgress {
public:
    explicit CPrintProgressDlg(wxWindow* owner);
    static constexpr const char* kCaption = "Print Progress";

    void SetRange(int nRows) override;
    void SetPosition(int nRow) override;
    bool Cancelled() override { return m_bCancelled; }

    wxGauge* m_gauge = nullptr;
    wxButton* m_btnCancel = nullptr;

private:
    bool m_bCancelled = false;
};

// Sends a finished PDF to a print queue with `lp`; false (and why) when it was refused.
bool SendToPrintQueue(const std::string& queue, int copies, const std::string& pdfPath,
                      std::string& error);

// The Print button: the current folder's catalog, in the block pane's order, to a printer or
// a PDF file, then "Done Printing".
void PrintCatalogOfCurrentDirectory(CLibraryDlg& dlg);
