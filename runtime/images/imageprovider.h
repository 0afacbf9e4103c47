// Back-end code that supplies images for "image://<name>/<id>" sources.
#pragma once

#include "runtime/core/linkedlist.h"
#include "runtime/core/stringvalue.h"
#include "runtime/images/sharedimage.h"

namespace Oru {

class ImageProvider : public Private::LinkedListNode<ImageProvider>
{
public:
    // Providers are searched from the front: the last one registered wins.
    static Private::LinkedList<ImageProvider> imageProviders;

    virtual ~ImageProvider() = default;
    virtual SharedImage requestImage(const char *id, unsigned length) = 0;

    // Links the provider at the front of imageProviders under a copy of
    // name (the caller's text may be a temporary).
    void registerAs(const char *name);
    const Private::String &name() const { return m_name; }

    // The provider registered last under this name, or null.
    static ImageProvider *find(const char *name, unsigned length);

private:
    Private::String m_name;
};

} // namespace Oru
