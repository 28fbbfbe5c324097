// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cddrive.h"
#include "cueredirect.h"
#include "cuesheet.h"
#include "regularfile.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

struct _CdIo; // NOLINT(bugprone-reserved-identifier): libcdio names it so

/// A drive or disc image reached through libcdio, its audio read with one READ CD a read (on an
/// image, from its file), as the disc reader asks. An image is read only while its files are
/// regular files. A drive whose capabilities page says it has C2 error pointers is read with
/// them when the caller asks for errors, until it refuses them once.
class CdioDrive : public CdDrive
{
public:
    enum class Kind { Device, Image };

    CdioDrive(Kind kind, QString path);
    ~CdioDrive() override;

    const Toc &toc() const override { return m_toc; }
    DiscTitles titles() const override { return m_titles; }
    DiscTitles readTitles() override;
    bool poll() override;
    ReadResult readAudio(int frame, int count, char *buffer, quint8 *errors = nullptr) override;
    bool reportsErrors() const override;
    bool canEject() const override;
    QString model() const override { return m_model; }
    bool eject() override;

private:
    struct CdioDeleter
    {
        void operator()(_CdIo *cdio) const;
    };

    /// One READ CD of `count` frames from `first` with their C2 error pointers, split into
    /// `audio` and `errors`.
    ReadResult readWithErrors(int first, int count, char *audio, quint8 *errors);
    bool pollImage();
    bool pollDevice();
    void load();
    void unload();
    /// Whether the image's files are regular files and a CUE sheet means what libcdio plays;
    /// the sheet as read into `sheet`.
    bool imagePlayable(QByteArray *sheet);
    /// The image's files: the image itself first, then the file a CUE sheet's audio is read from.
    QList<FileIdentity> stampOf();

    Kind m_kind;
    QString m_path;
    QList<FileIdentity> m_stamp;
    CueFiles m_sheetFiles; ///< what the sheet named when it was last read
    Toc m_toc;
    DiscTitles m_titles;
    bool m_canEject = false;
    QString m_model;
    bool m_c2 = false; ///< the capabilities page says the drive has C2 error pointers
    bool m_c2Refused = false; ///< the drive refused them once: never asked again
    std::vector<unsigned char> m_block; ///< a read with C2, as the drive returns it
    std::unique_ptr<CueRedirect> m_redirect; ///< outlives the handle that reads through it
    std::unique_ptr<_CdIo, CdioDeleter> m_cdio;
};
