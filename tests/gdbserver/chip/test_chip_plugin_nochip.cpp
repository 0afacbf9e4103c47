// A library that is no chip plug-in: it lacks the `chip` export.
extern "C" __attribute__((visibility("default"))) int ChipSwvSupport()
{
    return 0;
}
