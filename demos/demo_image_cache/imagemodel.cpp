/*
 * Serves photo paths from whichever of two equally long tables secondSet selects.
 */
#include "demos/demo_image_cache/imagemodel.h"

const char *const imagePaths1[ImageRowCount] = {
    "images/basse-terre-guadeloupe.jpg",
    "images/grand-canyon-arizona.jpg",
    "images/grand-canyon-national-park.jpg",
    "images/Jokulsarlon-glacier-lagoon-iceland.jpg",
};

const char *const imagePaths2[ImageRowCount] = {
    "images/reine-lofoten-islands.jpg",
    "images/sequoia-national-park.jpg",
    "images/sogn-og-fjordane.jpg",
    "images/yosemite-national-park.jpg",
};

ImageModel::ImageModel() = default;

ImageModel::~ImageModel() = default;

int ImageModel::count() const
{
    return ImageRowCount;
}

ImageModelData ImageModel::data(int row) const
{
    // row must be 0 to 3. The flag is read on each call, so whoever flips it must call
    // modelReset() for views to follow.
    return {(secondSet ? imagePaths2 : imagePaths1)[row]};
}
