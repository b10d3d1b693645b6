/*
 * Prints the current folder's catalog by writing a PDF and, for a printer, passing that file to
 * lp. PrintCatalogOfCurrentDirectory leads: it lists the queues, shows CPrintDlg, collects the
 * blocks from the block pane and has PrintCatalog draw them on a PdfCatalogDevice, with
 * CPrintProgressDlg as the progress window. A PDF choice writes straight to the user's path; a
 * printer choice writes to a temporary file that is removed after the attempt to send it. lpstat
 * and lp go through RunProgram, which blocks the calling thread.
 */
#include "src/ui/PrintDialogs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "platform/win/FileStatus.h"
#include "platform/win/Path.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/SmallDialogs.h"

extern char** environ;

namespace {

constexpr int kQueueListTimeoutMs = 3000;
constexpr int kSendTimeoutMs = 60000;
constexpr int kMaxCopies = 99;

// Runs a program (no shell: the arguments reach it as they are) and collects what it prints,
// giving up after the time-out. False when it could not run or did not end in time.
bool RunProgram(const std::vector<std::string>& args, int timeoutMs, std::string& output,
                int& status) {
    // Close-on-exec keeps both pipe ends out of the child; the copies that dup2 puts on 1 and 2
    // lose the flag and stay open. Standard error joins standard output so that error messages are
    // collected as well.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // With /dev/null as standard input, a program that asks for something reads end of file
    // instead of waiting for an answer.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawnp returns an error number rather than setting errno. The parent's write end is
    // closed by now: while it stayed open, the read below would never see end of file.
    if (rc != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    // One deadline covers all the reading: with 3000 ms, output arriving after 2000 leaves 1000
    // for the next poll, so a program that keeps printing cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool bTimedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            bTimedOut = true;
            break;
        }
        pollfd pfd{pipeFds[0], POLLIN, 0};
        if (::poll(&pfd, 1, int(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, std::size_t(n));
    }
    ::close(pipeFds[0]);
    if (bTimedOut)
        ::kill(pid, SIGKILL);
    // A killed child is waited for too, so that no zombie is left, and the wait is repeated when a
    // signal interrupts it. Judging the exit status is left to the callers.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !bTimedOut;
}

// Walks PATH piece by piece: "/usr/bin:/bin" gives "/usr/bin" up to the colon at 8, then "/bin"
// from 9 to the end. Empty pieces are skipped, and an unset PATH falls back to those two folders.
bool ProgramExists(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Trailing spaces and carriage returns go, and lines left empty are dropped: "A \r\n\nB" gives "A"
// and "B". A last line without a newline counts too.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A private file for a job on its way to a printer.
std::string MakeSpoolPath() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/partorium-print-XXXXXX";
    // mkstemp replaces the X's in path itself and creates the file, so the name is already taken
    // when the descriptor is closed. An empty return means that it failed.
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

// "/lib/Doors/" suggests "Doors.pdf" in the home folder. The root leaves no name, so it becomes
// "catalog.pdf"; without HOME the working directory is used.
std::string DefaultCatalogFile(const Directory& directory) {
    std::string name = directory.m_strPath;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.empty() || name == "/")
        name = "catalog";
    const char* home = std::getenv("HOME");
    return win::PathJoin(home && *home ? home : ".", name + ".pdf");
}

} // namespace

std::vector<std::string> ListPrintQueues() {
    std::vector<std::string> queues;
    if (!ProgramExists("lpstat"))
        return queues;
    std::string output;
    int status = 0;
    if (!RunProgram({"lpstat", "-e"}, kQueueListTimeoutMs, output, status) ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return queues;
    queues = Lines(output);
    std::string def;
    // A default is printed as "system default destination: Name", so the name follows the last ":
    // ". Without that text the order stays as lpstat gave it.
    if (RunProgram({"lpstat", "-d"}, kQueueListTimeoutMs, def, status)) {
        const std::size_t colon = def.rfind(": ");
        if (colon != std::string::npos) {
            const std::vector<std::string> name = Lines(def.substr(colon + 2));
            // The rotation moves the default to the front and keeps the others in order: A, B, C
            // with default C (i = 2) becomes C, A, B.
            for (std::size_t i = 0; !name.empty() && i < queues.size(); ++i)
                if (queues[i] == name[0])
                    std::rotate(queues.begin(), queues.begin() + long(i), queues.begin() + long(i) + 1);
        }
    }
    return queues;
}

bool SendToPrintQueue(const std::string& queue, int copies, const std::string& pdfPath,
                      std::string& error) {
    std::string output;
    int status = 0;
    // The "--" ends the options, so that a path beginning with a dash is still taken as a file.
    if (!RunProgram({"lp", "-d", queue, "-n", std::to_string(copies), "-t", kCatalogJobName,
                     "--", pdfPath},
                    kSendTimeoutMs, output, status)) {
        error = "The print system did not take the catalog (lp could not be run).";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::vector<std::string> lines = Lines(output);
        error = "The printer " + queue + " did not take the catalog" +
                (lines.empty() ? std::string(".") : ": " + lines.back());
        return false;
    }
    return true;
}

CPrintDlg::CPrintDlg(wxWindow* parent, const std::string& defaultFile,
                     const std::vector<std::string>& queues)
    : m_queues(queues) {
    SetFont(DialogFont());
    Create(parent, wxID_ANY, "Print", wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    SetFont(DialogFont());

    // The PDF file is entry 0 and the queues follow, so entry n is m_queues[n - 1]. ToPdfFile and
    // Queue rely on this order.
    wxArrayString printers;
    printers.Add(kPdfEntry);
    for (const std::string& q : queues)
        printers.Add(ToWx(q));
    m_choicePrinter = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, printers);
    // A printer when there is one, as a print dialog starts; else the file.
    m_choicePrinter->SetSelection(queues.empty() ? 0 : 1);
    m_spinCopies = new wxSpinCtrl(this, wxID_ANY, "1", wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS, 1, kMaxCopies, 1);
    wxArrayString papers;
    papers.Add("A4");
    papers.Add("Letter");
    m_choicePaper = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, papers);
    m_choicePaper->SetSelection(0);
    m_editFile = new wxTextCtrl(this, wxID_ANY, ToWx(defaultFile));
    m_editFile->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(160, 0)).x, -1));
    m_btnBrowse = new wxButton(this, wxID_ANY, "Browse...");

    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    const auto label = [&](const char* text) {
        grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    label("Printer:");
    grid->Add(m_choicePrinter, 1, wxEXPAND);
    label("Copies:");
    grid->Add(m_spinCopies, 0);
    label("Paper:");
    grid->Add(m_choicePaper, 0);
    label("File:");
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    fileRow->Add(m_editFile, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    fileRow->Add(m_btnBrowse, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(fileRow, 1, wxEXPAND);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    ok->SetDefault();
    SetDefaultItem(ok);
    CentreOnParent();

    m_choicePrinter->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); });
    m_btnBrowse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    // The event is not skipped, so wxDialog's own OK handling stays out and OnOk can keep the
    // dialog open by returning.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    UpdateControls();
}

bool CPrintDlg::ToPdfFile() const {
    return m_choicePrinter->GetSelection() <= 0;
}

std::string CPrintDlg::Queue() const {
    const int n = m_choicePrinter->GetSelection();
    return n >= 1 && std::size_t(n) <= m_queues.size() ? m_queues[std::size_t(n - 1)] : "";
}

std::string CPrintDlg::FilePath() const {
    return FromWx(m_editFile->GetValue());
}

int CPrintDlg::Copies() const {
    return m_spinCopies->GetValue();
}

PaperSize CPrintDlg::Paper() const {
    return m_choicePaper->GetSelection() == 1 ? PaperSize::Letter : PaperSize::A4;
}

void CPrintDlg::UpdateControls() {
    const bool bFile = ToPdfFile();
    m_editFile->Enable(bFile);
    m_btnBrowse->Enable(bFile);
    m_spinCopies->Enable(!bFile);
}

void CPrintDlg::OnBrowse() {
    wxFileDialog dialog(this, "Save Catalog As", wxEmptyString, m_editFile->GetValue(),
                        "PDF files (*.pdf)|*.pdf", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        m_editFile->SetValue(dialog.GetPath());
}

// Ends the dialog when the choice can be used, and otherwise returns to leave it open. A printer
// needs no checks here; a PDF path must not be empty or a folder, and replacing an existing file
// needs a yes.
void CPrintDlg::OnOk() {
    if (ToPdfFile()) {
        const std::string path = FilePath();
        const auto ask = [](const std::string& text, unsigned type) {
            return win::MessageBox(nullptr, text.c_str(), "Partorium", type);
        };
        if (path.empty()) {
            ask("Please enter the name of the PDF file.", win::MB_OK);
            return;
        }
        struct stat st{};
        if (::stat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                ask(path + " is a folder. Please enter the name of a file.", win::MB_OK);
                return;
            }
            if (ask("The file " + path + " already exists.\nDo you want to replace it?",
                    win::MB_YESNO) != win::IDYES)
                return;
        }
    }
    EndModal(wxID_OK);
}

CPrintProgressDlg::CPrintProgressDlg(wxWindow* owner) {
    SetFont(DialogFont());
    Create(owner, wxID_ANY, kCaption, wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP | wxCLOSE_BOX);
    SetFont(DialogFont());
    m_gauge = new wxGauge(this, 1026, 1, wxDefaultPosition, ConvertDialogToPixels(wxSize(183, 9)));
    m_btnCancel = new wxButton(this, wxID_CANCEL, "Cancel");
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_gauge, 0, wxEXPAND | wxALL, ConvertDialogToPixels(wxSize(2, 2)).x);
    top->Add(m_btnCancel, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM,
             ConvertDialogToPixels(wxSize(2, 2)).x);
    SetSizerAndFit(top);
    // Both ways of stopping just set the flag, and the close event is not passed on, so the window
    // stays until PrintCatalogOfCurrentDirectory leaves its block. The printing code has to ask
    // Cancelled() to notice.
    const auto cancel = [this] { m_bCancelled = true; };
    m_btnCancel->Bind(wxEVT_BUTTON, [cancel](wxCommandEvent&) { cancel(); });
    Bind(wxEVT_CLOSE_WINDOW, [cancel](wxCloseEvent&) { cancel(); });
    CentreOnParent();
}

void CPrintProgressDlg::SetRange(int nRows) {
    m_gauge->SetRange(std::max(1, nRows));
    m_gauge->SetValue(0);
}

void CPrintProgressDlg::SetPosition(int nRow) {
    // A row past the range is held at the end. The yield below is what delivers a click on Cancel
    // while printing keeps the UI thread busy.
    m_gauge->SetValue(std::min(nRow, m_gauge->GetRange()));
    // Only this window takes input while the catalog prints: its Cancel button.
    wxSafeYield(this, true);
}

void PrintCatalogOfCurrentDirectory(CLibraryDlg& dlg) {
    Directory* pDirectory = g_pCurrentDirectory;
    if (!pDirectory)
        return;
    if (!pDirectory->m_bScanned) {
        dlg.Message("The directory is not done loading. Please try again later.", win::MB_OK);
        return;
    }
    CPrintDlg printDlg(&dlg, DefaultCatalogFile(*pDirectory), ListPrintQueues());
    if (printDlg.ShowModal() != wxID_OK)
        return;
    const bool bFile = printDlg.ToPdfFile();
    const std::string queue = printDlg.Queue();
    const std::string output = bFile ? printDlg.FilePath() : MakeSpoolPath();
    if (output.empty()) {
        dlg.Message("StartDoc failed: " + std::to_string(errno), win::MB_OK);
        return;
    }

    CatalogJob job;
    job.directory = pDirectory;
    CBlockListCtrl* list = dlg.BlockList();
    // Takes the rows in the order the pane has them, which keeps its sorting, and skips rows
    // without a Block. The job borrows the pointers.
    for (long row = 0; row < list->GetItemCount(); ++row)
        if (Block* block = list->GetBlock(row))
            job.rows.push_back(block);
    job.message = [&dlg](const std::string& text) { dlg.Message(text, win::MB_OK); };

    CatalogResult result;
    {
        // progress and device end with this block, so both are gone before the file is sent;
        // job.progress must not be used after it.
        CPrintProgressDlg progress(&dlg);
        progress.Show();
        job.progress = &progress;
        PdfCatalogDevice device(output, printDlg.Paper(), 600);
        result = PrintCatalog(device, job);
    }
    if (!bFile) {
        std::string error;
        // A catalog that was not finished is not sent. A refusal turns the result into Failed so
        // that "Done Printing" does not follow, and the temporary file is removed whatever the
        // result.
        if (result == CatalogResult::Done &&
            !SendToPrintQueue(queue, printDlg.Copies(), output, error)) {
            dlg.Message(error, win::MB_OK);
            result = CatalogResult::Failed;
        }
        ::unlink(output.c_str());
    }
    if (result == CatalogResult::Done)
        dlg.Message("Done Printing", win::MB_OK);
}
