// The GUI task: the application object, the image's root object and the
// engine loop, which never returns on the board.
#include "platform/board/board_image.h"
#include "platform/board/text_cache_pool.h"
#include "runtime/core/application.h"
#include "runtime/items/itembase.h"
#include "runtime/render/runtimewiring.h"

namespace Oru::Platform {

extern "C" void Oru_Thread(void *)
{
    Oru::Private::installRuntime({.text = imageTextBuild ? *imageTextBuild : Oru::Private::plainTextBuild,
                                  .textCachePool = &boardTextCachePool});
    {
        Oru::Application application;
        // The text cache pool is set up by the application through the
        // text cache's lifetime hooks (configured size, 1024-byte blocks).
        if (imageParts.beforeRoot)
            imageParts.beforeRoot();
        application.setRootItem(imageRootItem());
        if (imageParts.beforeExec)
            imageParts.beforeExec(application);
        application.exec();
        // exec returned (never on the board): the application goes, its
        // destructor releases the text cache pool.
    }
}

} // namespace Oru::Platform
