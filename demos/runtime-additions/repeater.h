// Repeater: one generated delegate per model row, placed among the parent
// item's children where the Repeater stood (right after its placeholder).
#pragma once

#include "demos/runtime-additions/listmodel.h"
#include "demos/runtime-additions/varlengtharray.h"
#include "runtime/core/behaviorlight.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/object.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/items/item.h"
#include "runtime/items/itembase.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Private::Items {

class RepeaterCommon
{
public:
    RepeaterCommon();
    ~RepeaterCommon();

    // The item the delegates become children of; null until set.
    ItemBase *parentItem = nullptr;
    // Invisible; appended to the parent where the Repeater stands.
    Item placeholder;
};

// Model: a ListModel; Delegate: a generated item component constructed from
// a Parent* scope, with an `index` property.
template <typename Model, typename Delegate, typename Parent>
class Repeater : public Oru::Object
{
public:
    struct ModelResetEvent {
        void operator()(Repeater *repeater) const { repeater->refreshModel(); }
    };

    explicit Repeater(Parent *scopeObject) : Object(PlainObject), scope(scopeObject) {}
    Repeater(const Repeater &) = delete;
    Repeater &operator=(const Repeater &) = delete;
    ~Repeater() { delegates.clear(); }

    // Delegates for every row of the model under the parent item; none
    // without either. Existing delegates are kept and renumbered.
    void refreshModel()
    {
        Model *m = model.value();
        ItemBase *parent = common.parentItem;
        if (!m || !parent) {
            delegates.clear();
            return;
        }
        const int rows = m->count();
        // Refused before anything is built: the storage is inline and fixed.
        if (rows > delegates.capacity())
            PlatformInterface::error(471, InlineStorageFullError, rows, delegates.capacity());

        resetSlot.remove();
        m->modelReset.connect(resetSlot);
        dataSlot.remove();
        m->dataChanged.connect(dataSlot);

        const bool behaviorsWereDisabled = allBehaviorDisabled;
        allBehaviorDisabled = true;
        if (delegates.isEmpty()) {
            for (int i = 0; i < rows; ++i) {
                Delegate *delegate = delegates.emplaceBack(scope);
                ItemBase::appendChild(parent, delegate, &common.placeholder);
            }
        }
        // Each insertion went right after the placeholder: the last created
        // stands first.
        const int n = delegates.count();
        for (int i = 0; i < rows; ++i) {
            static_cast<void>(m->get(i));
            if (i < n)
                delegates.at(n - 1 - i)->index.setValue(i);
        }
        allBehaviorDisabled = behaviorsWereDisabled;
    }

    static void refresh(Repeater *repeater) { repeater->refreshModel(); }
    // Integer rows: a delegate's index already is its row, nothing to update.
    static void dataChanged(Repeater *repeater, int row)
    {
        Model *m = repeater->model.value();
        if (m && row >= 0 && row < m->count())
            static_cast<void>(m->get(row));
    }

    Oru::Property<Model *> model{nullptr};
    Parent *scope;
    VarLengthArray<Delegate, 2> delegates;
    ChangedEvent<ModelResetEvent, Model *> modelResetEvent{this, &model};
    Slot<Repeater, void()> resetSlot{this, &Repeater::refresh};
    Slot<Repeater, void(int)> dataSlot{this, &Repeater::dataChanged};
    RepeaterCommon common;
};

} // namespace Oru::Private::Items
