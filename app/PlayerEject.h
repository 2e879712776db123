// Ejecting the player: the file system that holds the audio directory is
// unmounted, then the drive it is on is powered off, so that it can be
// unplugged. On Linux this goes through UDisks2 over the system bus; tests put
// their own ejector in its place, as no such service runs there.
#pragma once

#include <QString>
#include <memory>

namespace velmora {

class TPlayerEjector {
  public:
    virtual ~TPlayerEjector() = default;
    // Ejects the device that holds path. False with the reason in error when it
    // could not; the device may then still be mounted.
    virtual bool Eject(const QString& path, QString& error) = 0;
};

// Through UDisks2 (org.freedesktop.UDisks2) on the system bus.
class TUDisks2Ejector : public TPlayerEjector {
  public:
    bool Eject(const QString& path, QString& error) override;
};

std::unique_ptr<TPlayerEjector> MakePlayerEjector();

}  // namespace velmora
