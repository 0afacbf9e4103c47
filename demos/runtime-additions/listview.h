// ListView: a Flickable showing a list model's rows through generated
// delegates in one row or column. Only the delegates that fit the viewport
// (plus one partly visible at each edge) exist; they are recycled as a ring
// while the content moves. Four live inside the view, more come from the
// platform allocator.
#pragma once

#include <new>

#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/globalkeobject.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/items/flickable.h"
#include "runtime/items/itembase.h"
#include "runtime/platforminterface/memoryallocator.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Private::Items {

// The platform allocation type of delegate storage beyond the inline slots.
inline constexpr auto ListViewDelegateAllocation = static_cast<PlatformInterface::MemoryAllocator::AllocationType>(6);

// Model: a ListModel; Delegate: a generated item component constructed from
// a Parent* scope, with a `model` property of the row type and optionally an
// `index` property.
template <typename Model, typename Delegate, typename Parent>
class ListView : public Flickable
{
public:
    using Orientation = Builtins::GlobalKeObject::Orientation;
    static constexpr int InlineDelegates = 4;

    struct ContentPositionChanged {
        void operator()(ListView *view) const { view->onContentPositionChanged(); }
    };
    struct ModelOrLayoutChanged {
        void operator()(ListView *view) const { view->refreshModel(); }
    };
    using ContentPositionChangedEvent = DirtyEvent<ContentPositionChanged, 2>;
    using ModelOrLayoutChangedEvent = DirtyEvent<ModelOrLayoutChanged, 5>;

    explicit ListView(Parent *scopeObject) : scope(scopeObject) {}
    // Slots, change events and delegates in place all depend on the view's address, so it cannot
    // be copied.
    ListView(const ListView &) = delete;
    ListView &operator=(const ListView &) = delete;
    // The members then go in reverse order: slots, change events, properties.
    ~ListView() override { cleanDelegates(); }

    // Takes a storage position, not a row: slots 0 to 3 are inline, and slot 4 is the first
    // element of the extra block. The slot must be one the view has storage for.
    Delegate *delegateAt(int slot)
    {
        if (slot < InlineDelegates)
            return std::launder(reinterpret_cast<Delegate *>(m_inline[slot].bytes));
        return m_extraStorage + (slot - InlineDelegates);
    }

    int delegateCount() const { return m_delegateCount; }
    int firstIndex() const { return m_firstIndex; }
    int ringStart() const { return m_ringStart; }
    // The delegate showing row firstIndex() + k.
    Delegate *delegateForWindowRow(int k) { return delegateAt((k + m_ringStart) % m_delegateCount); }

    // Rebuilds the whole window from the current properties: connects the model, measures a
    // delegate if none exists, chooses how many are needed, finds the first row and constructs the
    // delegates in slot order. Runs when the size, spacing, orientation or model changes, and
    // after a model reset.
    void refreshModel()
    {
        Model *m = model.value();
        if (m) {
            // Each slot is detached before it is connected, as it may still be linked to this
            // model or to an earlier one.
            refreshSlot.remove();
            m->modelReset.connect(refreshSlot);
            dataChangedSlot.remove();
            m->dataChanged.connect(dataChangedSlot);
        }
        const int o = orientation.value();
        flickableDirection.setValue(o == Builtins::GlobalKeObject::Horizontal ? HorizontalFlick : VerticalFlick);

        if (!m || m->count() <= 0 || !parentItem()) {
            cleanDelegates();
            return;
        }
        const int count = m->count();
        const int s = spacing.value();

        // With no delegates yet, a temporary one in slot 0 gives the size that the layout uses for
        // every row. It is destroyed before the slot is used again, and m_delegateCount stays 0
        // meanwhile, so it never counts as part of the window.
        if (m_delegateCount == 0) {
            Delegate *probe = new (delegateAt(0)) Delegate(scope);
            ItemBase::appendChild(&contentItem, probe);
            delegateHeight = probe->height.value();
            delegateWidth = probe->width.value();
            probe->~Delegate();
        }

        // Behaviors stay off while delegates are set up; restoring the saved value keeps them off
        // for a caller that had already disabled them.
        const bool behaviorsWereDisabled = allBehaviorDisabled;
        allBehaviorDisabled = true;

        const bool horizontal = o == Builtins::GlobalKeObject::Horizontal;
        const int extent = horizontal ? width.value() : height.value();
        const int stride = s + (horizontal ? delegateWidth : delegateHeight);

        int visible = 1;
        if (stride >= 1) {
            // The most rows that can show at once, at the worst scroll offset. For extent 100,
            // delegate size 30 and spacing 10, the stride is 40 and 129 / 40 + 1 gives 4: one
            // pixel of the first row, two whole rows and part of a fourth. A stride below 1 would
            // divide by zero or count backwards, so one delegate is used then.
            visible = (extent + stride - s - 1) / stride + 1;
            if (visible < 1)
                visible = 1;
        }
        const int wanted = visible < count ? visible : count;

        // With an unchanged count the storage is kept and only the objects are replaced; otherwise
        // the extra block is freed and allocated anew.
        if (m_delegateCount == wanted) {
            destructDelegates();
        } else {
            if (m_delegateCount != 0)
                cleanDelegates();
            if (wanted > InlineDelegates)
                m_extraStorage = allocateExtra(wanted - InlineDelegates);
            // If no extra block was obtained, the view makes do with the four inline slots. The
            // next refresh finds the count different from the wanted one and tries the allocation
            // again.
            m_delegateCount = (m_extraStorage || wanted < InlineDelegates) ? wanted : InlineDelegates;
        }

        m_firstIndex = 0;
        if (stride >= 1) {
            const int pos = horizontal ? contentX.value() : contentY.value();
            const int byPosition = pos / stride;
            // The last first row that still fills every delegate. With 10 rows, 4 delegates and
            // stride 40, position 130 starts at row 3, while position 300 would give 7 and is held
            // at 6.
            const int last = count - m_delegateCount;
            const int first = byPosition < last ? byPosition : last;
            m_firstIndex = first < 1 ? 0 : first;
        }
        m_ringStart = 0;

        // No gap follows the last row: 10 rows with stride 40 and spacing 10 make 390.
        const int total = count * stride - s > 0 ? count * stride - s : 0;
        if (horizontal) {
            contentItem.width.setImplicitly(total);
            contentItem.height.setImplicitly(delegateHeight);
        } else {
            contentItem.height.setImplicitly(total);
            contentItem.width.setImplicitly(delegateWidth);
        }

        for (int i = 0; i < m_delegateCount; ++i) {
            Delegate *delegate = new (delegateAt(i)) Delegate(scope);
            refreshDelegate(delegate, o, m, m_firstIndex + i, stride);
        }
        allBehaviorDisabled = behaviorsWereDisabled;
    }

    // A reset rebuilds every delegate, and may arrive from a delegate's own
    // handler (a Remove button): the rebuild waits for the next change-event
    // emission so that no delegate is destroyed while its code runs.
    static void refresh(ListView *view) { view->modelOrLayoutChangedEvent.dirty(); }

    static void dataChanged(ListView *view, int row)
    {
        Model *m = view->model.value();
        const int k = row - view->m_firstIndex;
        // A row outside the window needs no update, because its value is read from the model when
        // it scrolls in.
        if (!m || k < 0 || k >= view->m_delegateCount)
            return;
        view->delegateForWindowRow(k)->model.setValue(m->data(row));
    }

    void refreshDelegate(Delegate *delegate, int o, Model *m, int index, int stride)
    {
        delegate->model.setValue(m->data(index));
        // Compiled only for delegates that have an index property.
        if constexpr (requires { delegate->index.setValue(index); })
            delegate->index.setValue(index);
        if (o == Builtins::GlobalKeObject::Horizontal)
            delegate->x.setValue(index * stride);
        else
            delegate->y.setValue(index * stride);
        // Appended last, so the delegate joins the content item with its value and position
        // already set.
        ItemBase::appendChild(&contentItem, delegate);
    }

    // Storage and m_delegateCount stay as they are.
    void destructDelegates()
    {
        for (int i = m_delegateCount - 1; i >= 0; --i)
            delegateAt(i)->~Delegate();
    }

    // Returns the view to its empty state, from which refreshModel measures again. With no
    // delegates and no extra block it only resets the counters.
    void cleanDelegates()
    {
        destructDelegates();
        if (m_extraStorage) {
            if (PlatformInterface::MemoryAllocator *allocator = extraAllocator())
                allocator->free(m_extraStorage);
        }
        m_extraStorage = nullptr;
        m_delegateCount = 0;
        m_firstIndex = 0;
        m_ringStart = 0;
    }

    Oru::Property<Model *> model{nullptr};
    Oru::Property<int> spacing{0};
    Oru::Property<Orientation> orientation{Builtins::GlobalKeObject::Vertical};
    Parent *scope;
    // The events take the addresses of the properties above and of the base class, so they are
    // declared after them.
    ContentPositionChangedEvent contentPositionChangedEvent{this, &contentX, &contentY};
    ModelOrLayoutChangedEvent modelOrLayoutChangedEvent{this, &width, &height, &spacing, &orientation, &model};
    Slot<ListView, void()> refreshSlot{this, &ListView::refresh};
    Slot<ListView, void(int)> dataChangedSlot{this, &ListView::dataChanged};

private:
    static PlatformInterface::MemoryAllocator *extraAllocator()
    {
        return Platform::getPlatformInstance()->memoryAllocator(ListViewDelegateAllocation);
    }
    // Returns one raw block for all delegates beyond the inline ones, or null without an
    // allocator; refreshModel constructs the objects in it.
    static Delegate *allocateExtra(int delegates)
    {
        PlatformInterface::MemoryAllocator *allocator = extraAllocator();
        if (!allocator)
            return nullptr;
        return static_cast<Delegate *>(allocator->allocate(static_cast<unsigned>(sizeof(Delegate)) * delegates,
                                                           PlatformInterface::MemoryAllocator::DefaultUsage));
    }

    // A row scrolled in; each recycled delegate is a new object.
    void recycle(Delegate *delegate, Model *m, int o, int row, int stride)
    {
        // The new object takes the same address, so the ring's slot numbers stay valid.
        delegate->~Delegate();
        new (delegate) Delegate(scope);
        refreshDelegate(delegate, o, m, row, stride);
    }

    // Moves the window one row at a time until it covers the viewport again. Each step reuses the
    // slot of the row that leaves at one end for the row that enters at the other, so the number
    // of delegates stays the same.
    void onContentPositionChanged()
    {
        Model *m = model.value();
        if (!m || m_delegateCount == 0)
            return;
        const int o = orientation.value();
        const bool horizontal = o == Builtins::GlobalKeObject::Horizontal;
        const int pos = horizontal ? contentX.value() : contentY.value();
        const int extent = horizontal ? width.value() : height.value();
        const int s = spacing.value();
        const int stride = s + (horizontal ? delegateWidth : delegateHeight);
        // A window pinned to row 0: nothing scrolls in or out.
        if (stride < 1)
            return;
        const int count = m->count();

        // The row before the window ends at stride * m_firstIndex - s. With stride 40, spacing 10
        // and first row 3 that is 110, so position 100 brings in row 2.
        while (m_firstIndex >= 1 && pos < stride * m_firstIndex - s) {
            --m_firstIndex;
            // Stepping back lands on the slot of the window's last row, which is the one to reuse;
            // adding the count first keeps the remainder from being negative.
            m_ringStart = (m_ringStart + m_delegateCount - 1) % m_delegateCount;
            recycle(delegateAt(m_ringStart), m, o, m_firstIndex, stride);
        }
        // The row after the window starts at stride times its number. With 4 delegates from row 0,
        // stride 40 and extent 100, position 70 reaches 170, beyond 160, so row 4 takes slot 0 and
        // the ring starts at slot 1.
        while (m_firstIndex + m_delegateCount < count && stride * (m_firstIndex + m_delegateCount) < pos + extent) {
            Delegate *taken = delegateAt(m_ringStart);
            ++m_firstIndex;
            m_ringStart = (m_ringStart + 1) % m_delegateCount;
            recycle(taken, m, o, m_firstIndex + m_delegateCount - 1, stride);
        }
    }

    // Raw storage with a delegate's size and alignment, so an unused slot holds no object.
    struct alignas(Delegate) DelegateSlot {
        unsigned char bytes[sizeof(Delegate)];
    };

    // Between rebuilds, slots 0 to m_delegateCount - 1 hold live delegates for consecutive rows
    // from m_firstIndex, and m_ringStart is the slot of the first of them.
    int m_delegateCount = 0;
    int m_firstIndex = 0;
    int m_ringStart = 0;

public:
    // Measured only when refreshModel starts without delegates; later rebuilds and scrolling reuse
    // these sizes.
    int delegateHeight = 0;
    int delegateWidth = 0;

private:
    DelegateSlot m_inline[InlineDelegates];
    // Null while the inline slots are enough or when no block was obtained.
    Delegate *m_extraStorage = nullptr;
};

} // namespace Oru::Private::Items
