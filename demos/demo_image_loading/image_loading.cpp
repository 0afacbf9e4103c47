/*
 * Builds the demo's item tree and wires it so that a click changes nothing but the image name. The
 * source binding turns that name into a provider address and looks the image up, so a new name
 * leads to a new image. The position bindings keep the items centred as sizes change. Bindings and
 * slot are members of the root and are handed it as their scope.
 */
#include "demos/demo_image_loading/image_loading.h"

#include "runtime/core/formattednumber.h"
#include "runtime/images/findimage.h"
#include "runtime/platforminterface/platformcontext.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::Items::ItemBase;

namespace {

using Self = image_loading;

template <typename T, auto Member>
constexpr auto call = &handleInternalCallWithScopeObject<T, Self, Member>;

} // namespace

image_loading::image_loading()
    : column_x_binding(call<int, &Self::column_x_binding>), column_y_binding(call<int, &Self::column_y_binding>),
      text__x_binding(call<int, &Self::text__x_binding>), image_x_binding(call<int, &Self::image_x_binding>),
      image_source_binding(call<Oru::SharedImage, &Self::image_source_binding>),
      button_x_binding(call<int, &Self::button_x_binding>),
      button_onClicked_slot(this, &Self::button_onClicked_binding_slot)
{
    button.clicked.connect(button_onClicked_slot);

    color.setValue(Rgba32(0xFF808080u));
    // Set before the source binding is attached, so that binding never reads an empty name.
    imageName.setValue(String("image222"));

    ItemBase::appendChild(this, &column);
    column.spacing.setValue(20);
    column.x.setBindingImpl(&column_x_binding);
    column.y.setBindingImpl(&column_y_binding);

    ItemBase::appendChild(&column, &text_);
    text_.text.setValue(String("The following image is created at runtime:"));
    text_.x.setBindingImpl(&text__x_binding);

    ItemBase::appendChild(&column, &image);
    image.width.setValue(120);
    image.height.setValue(120);
    image.source.setBindingImpl(&image_source_binding);
    image.x.setBindingImpl(&image_x_binding);

    ItemBase::appendChild(&column, &button);
    button.text.setValue(String("Load new!"));
    button.x.setBindingImpl(&button_x_binding);
}

image_loading::~image_loading() {}

Oru::SharedImage image_loading::image_source_bindingFunctor::operator()(image_loading *scope) const
{
    return Oru::Private::findImageForString(String(String("image://myimageprovider/"), scope->imageName.value()));
}

Oru::Private::String image_loading::button_Button::randomDigit()
{
    // The cast truncates: 0.3 gives 0.72 and so 0, 0.5 gives 1.2 and so 1, 0.9 gives 2.16 and so
    // 2. Even 1.0 gives only 2, and 2 comes up less often than 0 or 1.
    const double random = Oru::Platform::getPlatformInstance()->rand();
    return String(Oru::Private::FormattedNumberString{double(static_cast<int>(random * 2.4))});
}

void image_loading::button_onClicked_binding_slot(image_loading *scope)
{
    // The whole name is put together before the single setValue, so the source binding never sees
    // a partial name.
    const String first = button_Button::randomDigit();
    const String second = button_Button::randomDigit();
    const String third = button_Button::randomDigit();
    scope->imageName.setValue(String(String(String(String("image"), first), second), third));
}
