#pragma once
// ExportWindow, "Export tunnels": packs every "*.ovpn" and "*.pem" file of the OpenVPN
// configuration folder and the folders below it into exportDir + "\varnook.zip",
// optionally encrypted (the password typed twice, masked) and with an archive
// comment. The work is the export core's (export_tunnels.h); this window wires its
// check boxes, its input boxes, its messages and its progress bar to it.
#include <cstdint>
#include <memory>
#include <string>

#include "archive/archive_form.h"
#include "archive/zip_builder.h"

class QCheckBox;

namespace vvc::gui {

class ExportWindow : public ArchiveWindow {
    Q_OBJECT
public:
    explicit ExportWindow(Forms& forms);
    ~ExportWindow() override;

    QLabel* titleLabel;  // "EXPORT"
    QLabel* captionLabel;  // "Export your tunnels"
    QCheckBox* encryptBox;
    QCheckBox* commentBox;
    PictureButton* exportButton;  // runs the export
    PictureButton* helpButton;
    PictureButton* closeButton;

    // The window's archive builder: a new one each time the window loads. Shared, so
    // a run keeps it alive even when the window goes during the run.
    std::shared_ptr<archive::ZipBuilder> zipBuilder;

    void onExport();
    void onHelp();
    void onClose();

    void onPasswordRequest(std::string& password, std::int32_t maxLength, bool confirm, bool& cancel);
    void onCommentRequest(std::string& comment, bool& cancel);
    void onAdvance(std::int32_t perMille, bool& cancel);

protected:
    void load() override;

private:
    QString archivePath_;  // shown in the status text
};

}  // namespace vvc::gui
