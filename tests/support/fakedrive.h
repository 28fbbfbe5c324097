// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cddrive.h"

#include <memory>

class FakeDisc;

/// A drive holding a FakeDisc. Like a real handle, it knows the disc as it was when it last
/// looked (at opening or at a poll that saw a change); once the disc has changed under it, every
/// read fails until a poll looks again.
class FakeDrive : public CdDrive
{
public:
    /// Opens a handle on `disc`, waiting first as the disc's hold on opening says.
    explicit FakeDrive(std::shared_ptr<FakeDisc> disc);

    const Toc &toc() const override { return m_toc; }
    bool poll() override;
    /// Fills every frame with its fake sound (fillFakeFrame()), data tracks included, as a drive
    /// that reads data as sound would. A read touching an unreadable frame fails whole, silent,
    /// as a drive's READ CD does; a disc changed under the handle reads as no disc. A frame with
    /// soft damage comes back wrong where the disc says, flagged where the drive reports errors.
    ReadResult readAudio(int frame, int count, char *buffer, quint8 *errors = nullptr) override;
    bool reportsErrors() const override;
    bool canEject() const override;
    /// The disc's drive model as it was when the handle opened.
    QString model() const override { return m_model; }
    bool eject() override;

private:
    std::shared_ptr<FakeDisc> m_disc;
    Toc m_toc;
    int m_generation = 0;
    QString m_model;
};
