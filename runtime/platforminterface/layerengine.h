// Hardware display layers. The runtime only stores the opaque handles the
// engine creates and passes them back.
#pragma once

namespace Oru::PlatformInterface {

class LayerEngine {
public:
    struct ItemLayer;
    struct ImageLayer;
    struct SpriteLayer;

protected:
    ~LayerEngine() = default;
};

} // namespace Oru::PlatformInterface
