#pragma once
// frmZip, "Export tunnels": packs every "*.ovpn" and "*.pem" file of the OpenVPN
// configuration folder and the folders below it into Exportpath + "\varnook.zip",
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

class frmZip : public ArchiveForm {
    Q_OBJECT
public:
    explicit frmZip(Forms& forms);
    ~frmZip() override;

    QLabel* Label2;  // "EXPORT"
    QLabel* Label1;  // "Export your tunnels"
    QCheckBox* chkEncrypt;
    QCheckBox* chkAddComment;
    PictureButton* cmdSingleFile;  // runs the export
    PictureButton* BtnHelp;
    PictureButton* BTNClose;

    // The window's archive builder: a new one each time the window loads. Shared, so
    // a run keeps it alive even when the window goes during the run.
    std::shared_ptr<archive::cZip> m_cZ;

    void cmdSingleFile_Click();
    void BtnHelp_Click();
    void BTNClose_Click();

    void m_cZ_PasswordRequest(std::string& sPassword, std::int32_t lMaxPasswordLength, bool bConfirm, bool& bCancel);
    void m_cZ_CommentRequest(std::string& sComment, bool& bCancel);
    void m_cZ_Advance(std::int32_t lPerMille, bool& bCancel);

protected:
    void Form_Load() override;

private:
    QString archivePath_;  // shown in the status text
};

}  // namespace vvc::gui
