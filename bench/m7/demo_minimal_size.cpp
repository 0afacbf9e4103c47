// demo_minimal's application linked with the runtime for the Cortex-M7, for
// its size only (never run): what the board's GUI task does with the image's
// root object. The harness start-up stands in for the board port, the RTOS and
// the font kit; the compiled fonts are the demo's own.
#include "demos/demo_minimal/minimal.h"
#include "demos/demo_minimal/minimal_fonts.h"
#include "demos/runtime-additions/fontenginestatic.h"
#include "runtime/core/application.h"
#include "runtime/render/runtimewiring.h"

int main()
{
    Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
    Oru::Application application;
    static minimal root;
    application.setRootItem(&root);
    application.exec();
    return 0;
}
