// The Text item: TextLight shows a text in a font and a colour; Text adds
// alignment, eliding, wrapping, paddings and a transform. Every change that
// affects the layout re-measures the text, sets the implicit size, orphans
// the cached rendering and repaints.
#pragma once

#include <cstdint>

#include "runtime/core/changeevent.h"
#include "runtime/core/property.h"
#include "runtime/core/stringvalue.h"
#include "runtime/items/itembase.h"
#include "runtime/items/transformproperty.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/platforminterface/transform.h"
#include "runtime/items/rendernodes.h"
#include "runtime/text/fontconfig.h"
#include "runtime/text/textlayoutitem.h"

namespace Oru::Private::Items {

class Text;

class TextLight : public ItemBase
{
public:
    // Bits of the extra flags word.
    enum TextExtraFlag : std::uint16_t {
        IsText = 0x2,
        FirstParagraphRightToLeft = TextLayoutItem::FirstParagraphRightToLeft,
        MultiLine = TextLayoutItem::MultiLine,
        MixedDirections = TextLayoutItem::MixedDirections,
        Elided = TextLayoutItem::Elided,
    };

    TextLight();
    ~TextLight() override;

    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *dirty) override;

    Text *asText();
    const Text *asText() const;
    const FontEngine *fontEngine() const;
    int contentWidth() const;
    // What the layout reads of this item, with engine.
    TextLayoutItem layoutItem(const FontEngine *engine) const;
    // The folded transform when the item has one of non-identity type.
    bool drawingTransform(PlatformInterface::Transform *transform) const;

    Oru::Property<FontPointer> font;
    Oru::Property<String> text;
    Oru::Property<PlatformInterface::Rgba32> color{PlatformInterface::Rgba32(0xFF000000u)};
    Oru::Property<int> firstLineAscent;
    RenderTree::TextNode node{this};
    PlatformInterface::Rect bounds{0, 0, -1, -1};
    PlatformInterface::Point offset;
    std::uint16_t textWidth = 0;

    struct TextChangedEvent {
        // Re-measures the text.
        void operator()(TextLight *item) const;
    };
    DirtyEventStaticDependency<TextLight> textChangedEvent;

private:
    void onTextChanged() { TextChangedEvent()(this); }
};

class Text : public TextLight
{
public:
    enum HAlignment : std::uint8_t { AlignLeft = 0, AlignRight = 1, AlignHCenter = 2 };
    enum VAlignment : std::uint8_t { AlignTop = 0, AlignBottom = 1, AlignVCenter = 2 };
    enum Elide : std::uint8_t { ElideLeft = 0, ElideRight = 1, ElideMiddle = 2, ElideNone = 3 };
    enum WrapMode : std::uint8_t { NoWrap = 0, WordWrap = 1, WrapAnywhere = 2, Wrap = 3 };

    Text();
    ~Text() override;

    Oru::Property<HAlignment> horizontalAlignment{AlignLeft};
    Oru::Property<VAlignment> verticalAlignment{AlignTop};
    Oru::Property<Elide> elide{ElideNone};
    Oru::Property<WrapMode> wrapMode{NoWrap};
    Oru::Property<int> leftPadding;
    Oru::Property<int> rightPadding;
    Oru::Property<int> bottomPadding;
    Oru::Property<int> topPadding;
    Oru::Property<int> padding;
    // The item's transform elements and the item (the owner the size event reaches).
    TransformProperty transform{this};

    struct HAlignmentChangeEvent {
        void operator()(Text *item) const;
    };
    DirtyEventStaticDependency<Text> hAlignmentChangeEvent;

    struct SizeChangedEvent {
        void operator()(Text *item) const;
    };
    DirtyEvent<SizeChangedEvent, 2> sizeChangedEvent{this, &width, &height};

private:
    void onHAlignmentChanged() { HAlignmentChangeEvent()(this); }
};

} // namespace Oru::Private::Items
