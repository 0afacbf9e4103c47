// The maker's probe access libraries are not available here: this build of
// the library serves simulated devices only and lists no real ones.
#include "standins/d2xx/backend.h"

namespace d2xx {
namespace {

class NoBackend final : public Backend
{
public:
    FT_STATUS list(std::vector<Node> &nodes) override
    {
        nodes.clear();
        return FT_OK;
    }
    FT_STATUS open(const Node &, std::unique_ptr<Device> &) override { return FT_DEVICE_NOT_FOUND; }
};

} // namespace

std::unique_ptr<Backend> makeUsbBackend()
{
    return std::make_unique<NoBackend>();
}

} // namespace d2xx
