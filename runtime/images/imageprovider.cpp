#include "runtime/images/imageprovider.h"

#include <cstring>

namespace Oru {

Private::LinkedList<ImageProvider> ImageProvider::imageProviders;

void ImageProvider::registerAs(const char *name)
{
    m_name = Private::String(name);
    insertInto(imageProviders);
}

ImageProvider *ImageProvider::find(const char *name, unsigned length)
{
    for (ImageProvider *p = imageProviders.first(); p; p = p->next()) {
        const char *own = p->m_name.maybeUtf8();
        if (own && p->m_name.lengthField() == length && std::memcmp(own, name, length) == 0)
            return p;
    }
    return nullptr;
}

} // namespace Oru
