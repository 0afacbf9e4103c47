/*
 * Keeps the list of image providers and finds one by name.
 */
#include "runtime/images/imageprovider.h"

#include <cstring>

#include "runtime/core/application.h"

namespace Oru {

Private::LinkedList<ImageProvider> ImageProvider::imageProviders;

void ImageProvider::registerAs(const char *name)
{
    m_name = Private::String::fromOwnedCopy(name, static_cast<unsigned>(std::strlen(name)));
    insertInto(imageProviders);
}

void Application::addImageProvider(const char *name, ImageProvider *provider)
{
    provider->registerAs(name);
}

ImageProvider *ImageProvider::find(const char *name, unsigned length)
{
    for (ImageProvider *p = imageProviders.first(); p; p = p->next()) {
        const char *own = p->m_name.maybeUtf8();
        // The searched name need not be terminated, so its length is compared before the bytes;
        // this also stops "icon" from matching "icons".
        if (own && p->m_name.lengthField() == length && std::memcmp(own, name, length) == 0)
            return p;
    }
    return nullptr;
}

} // namespace Oru
