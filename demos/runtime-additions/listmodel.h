// The list model application back ends derive from, its single-value row
// type, and the constant integer model generated for `model: N`.
#pragma once

#include "runtime/core/object.h"
#include "runtime/core/signal.h"

namespace Oru {

// Rows of T. The model emits modelReset when rows were added or removed or
// everything changed, dataChanged(row) when one row's value changed. Slots
// still connected are detached when the model goes away.
template <typename T>
class ListModel : public Object
{
public:
    ListModel() : Object(PlainObject) {}
    ListModel(const ListModel &) = delete;
    ListModel &operator=(const ListModel &) = delete;
    virtual ~ListModel() = default;

    virtual int count() const = 0;
    virtual T data(int row) const = 0;

    T get(int row) const { return data(row); }

    Signal<void()> modelReset;
    Signal<void(int)> dataChanged;
};

} // namespace Oru

namespace Oru::Private {

// A row that is one plain value, with no named roles.
template <typename T>
struct RolelessModelData {
    RolelessModelData() = default;
    RolelessModelData(const T &v) : modelData(v) {}
    bool operator==(const RolelessModelData &other) const { return modelData == other.modelData; }

    T modelData{};
};

// N rows whose values are their own row numbers.
template <int N>
class ConstIntegerModel : public ListModel<RolelessModelData<int>>
{
public:
    ConstIntegerModel() = default;
    ~ConstIntegerModel() override = default;

    int count() const override { return N; }
    RolelessModelData<int> data(int row) const override { return RolelessModelData<int>(row); }
};

} // namespace Oru::Private
