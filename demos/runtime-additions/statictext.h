// StaticText: a text the UI build tools laid out and rendered ahead of time
// (a StaticTextItem record). The item takes its implicit size, alignment and
// first-line ascent from the record and aligns the text in its box like a
// Text; the renderer walks the record glyph by glyph.
#pragma once

#include <cstdint>

#include "runtime/core/property.h"
#include "runtime/items/itembase.h"
#include "runtime/items/transformproperty.h"
#include "runtime/platforminterface/point.h"
#include "runtime/platforminterface/rect.h"
#include "runtime/platforminterface/rgba32.h"
#include "runtime/items/rendernodes.h"
#include "runtime/text/statictextitem.h"
#include "runtime/text/textitem.h"

namespace Oru::Private::Items {

class StaticText : public ItemBase
{
public:
    struct ExplicitAlignment {
        Text::HAlignment value;
        bool set;
    };

    StaticText();
    ~StaticText() override;

    // Null shows nothing and gives the implicit size (0, 0).
    void setStaticTextItem(const StaticTextItem *record);
    const StaticTextItem *staticTextItem() const { return m_record; }
    ExplicitAlignment explicitlySetHAlignment() const;
    // The width the lines are aligned in.
    int textWidth() const;
    RenderTree::Node *renderNode(RenderNodeUpdate update, PlatformInterface::Rect *dirty) override;
    void renderNodeContent(RenderTree::Renderer &renderer, RenderTree::Node *drawn,
                           PlatformInterface::Point position) override;
    // The folded transform when the item has one of non-identity type.
    bool drawingTransform(PlatformInterface::Transform *transform) const;

    Oru::Property<int> firstLineAscent;
    Oru::Property<PlatformInterface::Rgba32> color{PlatformInterface::Rgba32(0xFF000000u)};
    Oru::Property<Text::HAlignment> horizontalAlignment{Text::AlignLeft};
    Oru::Property<Text::VAlignment> verticalAlignment{Text::AlignTop};
    TransformProperty transform{this};
    Oru::Property<int> leftPadding;
    Oru::Property<int> rightPadding;
    Oru::Property<int> bottomPadding;
    Oru::Property<int> topPadding;
    Oru::Property<int> padding;
    RenderTree::StaticTextNode node{this};
    // Where the renderer puts the record's origin, in item coordinates.
    PlatformInterface::Point offset;

private:
    bool widthFollowsItem() const;
    PlatformInterface::Rect bounds() const;

    const StaticTextItem *m_record = nullptr;
};

} // namespace Oru::Private::Items
