#pragma once
// ImportWindow, "Import": copies the files of a zip archive, with their folders,
// into the OpenVPN configuration folder, so the tunnels it holds become the
// client's tunnels; the main window's list is rebuilt afterwards. The extraction is
// the core's (zip_extract.h): entries that would land outside the folder are
// refused, encrypted entries ask for their password (masked), an existing file is
// replaced only when the user agrees, and nothing is half-imported.
#include <string>

#include "archive/archive_form.h"

class QLineEdit;

namespace vvc::gui {

class ImportWindow : public ArchiveWindow {
    Q_OBJECT
public:
    explicit ImportWindow(Forms& forms);
    ~ImportWindow() override;

    QLabel* titleLabel;           // "IMPORT"
    QLabel* archivePathLabel;           // the caption of archivePathEdit
    QLineEdit* archivePathEdit;         // path of the archive to import
    PictureButton* browseButton;  // BROWSE: chooses the archive
    PictureButton* importButton;  // IMPORT: runs the import
    PictureButton* helpButton;
    PictureButton* closeButton;

    // The file dialog's settings: filter, initial folder (exportDir, set at load)
    // and the file name it holds (the last one chosen).
    struct {
        std::string Filter = "Zip Files (*.zip)|*.zip";
        std::string InitDir;
        std::string FileName;
    } archiveDialog;

    void onBrowse();
    void onImport();
    void onHelp();
    void onClose();

    // Extracts the archive source into the folder destination and tells the user how it
    // went. True when the files were imported.
    bool ExtractArchive(const std::string& source, const std::string& destination);

protected:
    void load() override;
};

}  // namespace vvc::gui
