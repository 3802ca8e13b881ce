#pragma once
// frmunzipper, "Import": copies the files of a zip archive, with their folders,
// into the OpenVPN configuration folder, so the tunnels it holds become the
// client's tunnels; the main window's list is rebuilt afterwards. The extraction is
// the core's (zip_extract.h): entries that would land outside the folder are
// refused, encrypted entries ask for their password (masked), an existing file is
// replaced only when the user agrees, and nothing is half-imported.
#include <string>

#include "archive/archive_form.h"

class QLineEdit;

namespace vvc::gui {

class frmunzipper : public ArchiveForm {
    Q_OBJECT
public:
    explicit frmunzipper(Forms& forms);
    ~frmunzipper() override;

    QLabel* Label2;           // "IMPORT"
    QLabel* Label1;           // the caption of Text1
    QLineEdit* Text1;         // path of the archive to import
    PictureButton* Command1;  // BROWSE: chooses the archive
    PictureButton* Command2;  // IMPORT: runs the import
    PictureButton* BtnHelp;
    PictureButton* BTNClose;

    // The file dialog's settings: filter, initial folder (Exportpath, set at load)
    // and the file name it holds (the last one chosen).
    struct {
        std::string Filter = "Zip Files (*.zip)|*.zip";
        std::string InitDir;
        std::string FileName;
    } CommonDialog1;

    void Command1_Click();
    void Command2_Click();
    void BtnHelp_Click();
    void BTNClose_Click();

    // Extracts the archive sSource into the folder sDest and tells the user how it
    // went. True when the files were imported.
    bool vbExtractZIP(const std::string& sSource, const std::string& sDest);

protected:
    void Form_Load() override;
};

}  // namespace vvc::gui
