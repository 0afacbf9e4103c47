// The image cache demo's back end: four rows of photo paths from one of two
// sets, switched by a flag.
#pragma once

#include "demos/runtime-additions/listmodel.h"
#include "runtime/core/property.h"

// One row: the path of a compiled-in photo.
struct ImageModelData {
    const char *path = nullptr;
};

// Rows carry no comparison: every write of one notifies, so that a rebuilt
// delegate always looks its photo up again.
template <>
struct Oru::Private::PropertyTraits<ImageModelData> {
    static void valueEquality(const ImageModelData &, const ImageModelData &, bool &changed, bool &assign)
    {
        changed = assign = true;
    }
    static void valueWasSetHook(PropertyBase *, const ImageModelData &) {}
    static void valueWasUnsetHook(PropertyBase *, const ImageModelData &) {}
};

inline constexpr int ImageRowCount = 4;
extern const char *const imagePaths1[ImageRowCount];
extern const char *const imagePaths2[ImageRowCount];

class ImageModel : public Oru::ListModel<ImageModelData>
{
public:
    ImageModel();
    ~ImageModel() override;

    int count() const override;
    ImageModelData data(int row) const override;

    // The set shown: false the first table, true the second.
    bool secondSet = false;
};
