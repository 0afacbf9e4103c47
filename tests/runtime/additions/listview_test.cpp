// ListView: how many delegates a viewport gets, the ring of delegates while
// the content moves, row updates, rebuilds after a reset, and a delegate
// that removes its own row.
#include "demos/runtime-additions/listview.h"

#include <gtest/gtest.h>

#include <vector>

#include "demos/runtime-additions/listmodel.h"
#include "runtime/core/behaviorlight.h"
#include "tests/runtime/core/enginetestsupport.h"

namespace {

using Oru::ListModel;
using Oru::Property;
using Oru::Private::allBehaviorDisabled;
using Oru::Private::RolelessModelData;
using Oru::Private::Builtins::GlobalKeObject;
using Oru::Private::Items::Item;
using Oru::Private::Items::ItemBase;
using Oru::Private::Items::ListView;
using Oru::Private::Items::ListViewDelegateAllocation;

using Row = RolelessModelData<int>;

// The tests edit rows directly, and nothing is signalled by that. A view learns of a change when
// the test emits modelReset or dataChanged afterwards.
class RowModel : public ListModel<Row>
{
public:
    int count() const override { return static_cast<int>(rows.size()); }
    Row data(int row) const override { return Row(rows[static_cast<std::size_t>(row)]); }
    std::vector<int> rows;
};

struct DelegateScope;

// A fixed-size delegate; it can remove its own row as a Remove button does
// and keeps using its members after the model's signal returned.
class RowDelegate : public Item
{
public:
    explicit RowDelegate(DelegateScope *scope);
    ~RowDelegate() override;

    void removeOwnRow();

    Property<Row> model;
    // Stays -1 until the view assigns a row.
    Property<int> index{-1};
    int handled = 0;

private:
    DelegateScope *m_scope;
};

// Handed to the view and from there to each delegate's constructor, which makes it the place to
// count delegates and set their size. It must outlive the views, because the delegate destructor
// still writes to it.
struct DelegateScope {
    int size = 100;
    int constructed = 0;
    int destroyed = 0;
    RowModel *model = nullptr;
};

RowDelegate::RowDelegate(DelegateScope *scope) : m_scope(scope)
{
    ++scope->constructed;
    // The size must be known once the constructor is done, since the view builds one delegate just
    // to measure it.
    width.setValue(scope->size);
    height.setValue(scope->size);
}

RowDelegate::~RowDelegate()
{
    ++m_scope->destroyed;
}

void RowDelegate::removeOwnRow()
{
    RowModel *m = m_scope->model;
    m->rows.erase(m->rows.begin() + index.value());
    // Emitted from inside a member function of a delegate the view owns. The increment that
    // follows writes to this object, so the view may not destroy delegates during the signal.
    m->modelReset();
    ++handled;
}

using View = ListView<RowModel, RowDelegate, DelegateScope>;

class ListViewTest : public EngineTest::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Row i holds 100 + i, so a value tells which row a delegate shows.
        for (int i = 0; i < 10; ++i)
            model.rows.push_back(100 + i);
        scope.model = &model;
    }

    // A view in a parent item, extent pixels long along the orientation.
    void place(View &view, int extent, int spacing, GlobalKeObject::Orientation o = GlobalKeObject::Vertical)
    {
        // The parent comes first because a view outside the tree creates no delegates. The
        // property changes then take effect together when emitChanges() runs.
        ItemBase::appendChild(&parent, &view);
        view.width.setValue(o == GlobalKeObject::Horizontal ? extent : 300);
        view.height.setValue(o == GlobalKeObject::Horizontal ? 300 : extent);
        view.spacing.setValue(spacing);
        view.orientation.setValue(o);
        view.model.setValue(&model);
        emitChanges();
    }

    // The rows shown, in window order.
    static std::vector<int> shownRows(View &view)
    {
        std::vector<int> rows;
        // Window order differs from slot order once the ring has turned. delegateForWindowRow(k)
        // allows for the turn, while delegateAt() takes the raw slot.
        for (int k = 0; k < view.delegateCount(); ++k)
            rows.push_back(view.delegateForWindowRow(k)->model.storedValue().modelData);
        return rows;
    }

    // Up to four delegates need no allocation, so this is 0 for them and 1 when a view has more.
    long extraBlocks() { return platform().allocator(ListViewDelegateAllocation).liveBlocks(); }

    RowModel model;
    DelegateScope scope;
    Item parent;
};

TEST_F(ListViewTest, DelegatesForTheViewportAndTheRows)
{
    struct Case {
        int extent, size, spacing, rows;
        bool failAllocation;
        GlobalKeObject::Orientation o;
        int delegates;
    };
    // The counts equal the viewport divided by the stride, rounded up, plus one, and limited by
    // the rows. 250 / 100 gives 3 + 1 = 4, 480 / 110 gives 5 + 1 = 6, and an exact fit of 100 /
    // 100 gives 1 + 1 = 2. When the allocation fails, the view makes do with the four that need
    // none.
    const Case cases[] = {
        {250, 100, 0, 10, false, GlobalKeObject::Vertical, 4},  // 2.5 in view
        {250, 100, 0, 3, false, GlobalKeObject::Vertical, 3},   // fewer rows
        {480, 100, 10, 10, false, GlobalKeObject::Vertical, 6}, // extra storage
        {480, 100, 10, 10, true, GlobalKeObject::Vertical, 4},  // none to be had
        {480, 100, 10, 10, false, GlobalKeObject::Horizontal, 6}, {100, 100, 0, 10, false, GlobalKeObject::Vertical, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extent * 1000 + c.rows);
        // Set for each case, so the case after the failing one gets a working allocator again.
        platform().allocator(ListViewDelegateAllocation).setFailing(c.failAllocation);
        model.rows.resize(static_cast<std::size_t>(c.rows));
        for (int i = 0; i < c.rows; ++i)
            model.rows[static_cast<std::size_t>(i)] = 100 + i;
        scope.size = c.size;
        scope.constructed = 0;
        {
            View view(&scope);
            place(view, c.extent, c.spacing, c.o);
            ASSERT_EQ(view.delegateCount(), c.delegates);
            // One more for the measurement.
            EXPECT_EQ(scope.constructed, c.delegates + 1);
            EXPECT_EQ(extraBlocks(), c.delegates > 4 ? 1 : 0);
            // The switch is global. If the view left it on after building its delegates, behaviors
            // elsewhere would stay off.
            EXPECT_FALSE(allBehaviorDisabled);

            const bool horizontal = c.o == GlobalKeObject::Horizontal;
            const int stride = c.size + c.spacing;
            EXPECT_EQ(view.flickableDirection.value(), horizontal ? View::HorizontalFlick : View::VerticalFlick);
            // There is no spacing after the last row: 10 rows with a stride of 110 give 1100 - 10
            // = 1090. Across the scrolling direction the content is as large as one delegate.
            EXPECT_EQ((horizontal ? view.contentWidth : view.contentHeight).value(), c.rows * stride - c.spacing);
            EXPECT_EQ((horizontal ? view.contentHeight : view.contentWidth).value(), c.size);
            for (int k = 0; k < view.delegateCount(); ++k) {
                RowDelegate *d = view.delegateForWindowRow(k);
                EXPECT_EQ(d->model.storedValue().modelData, 100 + k);
                EXPECT_EQ(d->index.storedValue(), k);
                EXPECT_EQ((horizontal ? d->x : d->y).value(), k * stride);
                EXPECT_EQ(d->parentItem(), &view.contentItem);
            }
        }
        EXPECT_EQ(extraBlocks(), 0);
        // Compared after the view is gone, so the delegate built for measuring is included and
        // must have been destroyed too.
        EXPECT_EQ(scope.destroyed, scope.constructed);
        scope.destroyed = 0;
    }
}

TEST_F(ListViewTest, NoRowsNoModelOrNoParentShowNothingAndFreeTheExtraStorage)
{
    View view(&scope);
    place(view, 480, 10);
    ASSERT_EQ(view.delegateCount(), 6);
    ASSERT_EQ(extraBlocks(), 1);

    model.rows.clear();
    model.modelReset();
    emitChanges();
    EXPECT_EQ(view.delegateCount(), 0);
    EXPECT_EQ(extraBlocks(), 0);
    EXPECT_EQ(scope.destroyed, scope.constructed);
    EXPECT_EQ(view.contentItem.childCount(), 0);

    // The view has to recover from the empty state: seven rows again fill six delegates, which
    // needs a new extra block. Removing the model must then free it just as clearing the rows did.
    model.rows = {1, 2, 3, 4, 5, 6, 7};
    model.modelReset();
    emitChanges();
    EXPECT_EQ(view.delegateCount(), 6);
    view.model.setValue(nullptr);
    emitChanges();
    EXPECT_EQ(view.delegateCount(), 0);
    EXPECT_EQ(extraBlocks(), 0);

    // Outside the tree it holds nothing either.
    View loose(&scope);
    // This view has a height and a model with rows. The missing parent is the one reason it stays
    // empty.
    loose.height.setValue(480);
    loose.model.setValue(&model);
    emitChanges();
    EXPECT_EQ(loose.delegateCount(), 0);
}

TEST_F(ListViewTest, OneStrideOfScrollingRecyclesOneDelegateEachWay)
{
    View view(&scope);
    place(view, 250, 0);
    ASSERT_EQ(shownRows(view), (std::vector<int>{100, 101, 102, 103}));
    RowDelegate *front = view.delegateAt(0);
    const int built = scope.constructed;

    // 160 / 100 puts row 1 first, so the window is rows 1 to 4. Three of them are already shown,
    // and one new delegate replaces row 0.
    view.contentY.setValue(160);
    emitChanges();
    EXPECT_EQ(scope.constructed, built + 1);
    EXPECT_EQ(view.firstIndex(), 1);
    EXPECT_EQ(view.ringStart(), 1);
    EXPECT_EQ(shownRows(view), (std::vector<int>{101, 102, 103, 104}));
    // The front slot now holds the back row.
    EXPECT_EQ(view.delegateForWindowRow(3), front);
    EXPECT_EQ(front->y.value(), 400);
    EXPECT_EQ(front->index.value(), 4);

    view.contentY.setValue(0);
    emitChanges();
    EXPECT_EQ(scope.constructed, built + 2);
    EXPECT_EQ(view.firstIndex(), 0);
    EXPECT_EQ(view.ringStart(), 0);
    EXPECT_EQ(shownRows(view), (std::vector<int>{100, 101, 102, 103}));
    EXPECT_EQ(front->y.value(), 0);

    // A jump to the end walks the ring to the last rows.
    view.contentY.setValue(750);
    emitChanges();
    EXPECT_EQ(shownRows(view), (std::vector<int>{106, 107, 108, 109}));
    EXPECT_EQ(scope.destroyed + view.delegateCount(), scope.constructed);
}

TEST_F(ListViewTest, DataChangedUpdatesOnlyTheDelegateOfAShownRow)
{
    View view(&scope);
    place(view, 250, 0);
    view.contentY.setValue(160); // rows 1 to 4, ring start 1
    emitChanges();
    const int built = scope.constructed;

    // Both rows hold new values outside the window, one on each side. If the view wrote them to a
    // slot anyway, 7 or 9 would appear in the rows shown. The negative row must be ignored as
    // well.
    model.rows[0] = 7;
    model.rows[9] = 9;
    model.dataChanged(0);
    model.dataChanged(9);
    model.dataChanged(-3);
    EXPECT_EQ(shownRows(view), (std::vector<int>{101, 102, 103, 104}));

    model.rows[4] = 44;
    // Row 4 is window row 4 - 1 = 3 and therefore slot 0. The value is visible without
    // emitChanges(), and the delegate is updated in place instead of being rebuilt.
    model.dataChanged(4);
    EXPECT_EQ(shownRows(view), (std::vector<int>{101, 102, 103, 44}));
    EXPECT_EQ(view.delegateAt(0)->model.storedValue().modelData, 44);
    EXPECT_EQ(scope.constructed, built);
}

TEST_F(ListViewTest, AnAppendedRowExtendsTheContentByOneStride)
{
    View view(&scope);
    place(view, 480, 10);
    EXPECT_EQ(view.contentHeight.value(), 1090);
    model.rows.push_back(110);
    model.modelReset();
    emitChanges();
    // Eleven rows give 11 * 110 - 10 = 1200. The viewport is unchanged, so there are still six
    // delegates, and a block count of 1 shows that the reset did not leak the earlier block.
    EXPECT_EQ(view.contentHeight.value(), 1200);
    EXPECT_EQ(view.delegateCount(), 6);
    EXPECT_EQ(extraBlocks(), 1);
}

TEST_F(ListViewTest, AStrideBelowOneShowsOneDelegateAtRowZero)
{
    struct Case {
        int spacing, contentHeight;
    };
    // The strides are 100 - 100 = 0 and 100 - 150 = -50. The content length is 10 * 0 + 100 = 100
    // in the first case. In the second, 10 * -50 + 150 = -350 is raised to 0. No row can be found
    // by dividing by such a stride, so scrolling to 300 leaves row 0 in place.
    for (const Case c : {Case{-100, 100}, Case{-150, 0}}) {
        SCOPED_TRACE(c.spacing);
        View view(&scope);
        place(view, 480, c.spacing);
        ASSERT_EQ(view.delegateCount(), 1);
        EXPECT_EQ(shownRows(view), (std::vector<int>{100}));
        EXPECT_EQ(view.contentHeight.value(), c.contentHeight);
        view.contentY.setValue(300);
        emitChanges();
        EXPECT_EQ(shownRows(view), (std::vector<int>{100}));
    }
}

TEST_F(ListViewTest, ADelegateRemovingItsOwnRowIsRebuiltAfterItsHandler)
{
    // Six rows in six delegates: one fewer frees the extra storage, so a
    // rebuild inside the handler would leave it running on freed memory.
    model.rows.resize(6);
    View view(&scope);
    place(view, 480, 10);
    ASSERT_EQ(view.delegateCount(), 6);
    RowDelegate *last = view.delegateForWindowRow(5);
    // Read after the view is built, so the measured delegate is already counted and any increase
    // comes from the removal.
    const int destroyed = scope.destroyed;
    last->removeOwnRow();
    EXPECT_EQ(scope.destroyed, destroyed);
    EXPECT_EQ(last->handled, 1);
    // The rebuild waits for this point, outside the handler. From here on, last must not be used,
    // because its delegate has been destroyed.
    emitChanges();
    EXPECT_EQ(shownRows(view), (std::vector<int>{100, 101, 102, 103, 104}));
    EXPECT_EQ(view.contentHeight.value(), 540);
    // Five delegates are still more than four, so a block is needed again. The content is 5 * 110
    // - 10 = 540.
    EXPECT_EQ(extraBlocks(), 1);
}

TEST_F(ListViewTest, TheDestructorLetsGoOfTheModel)
{
    {
        View view(&scope);
        place(view, 480, 10);
        EXPECT_FALSE(model.modelReset.isEmpty());
        EXPECT_FALSE(model.dataChanged.isEmpty());
    }
    // The model lives longer than the view. A connection left behind would make its next signal
    // call into a destroyed view.
    EXPECT_TRUE(model.modelReset.isEmpty());
    EXPECT_TRUE(model.dataChanged.isEmpty());
    EXPECT_EQ(extraBlocks(), 0);
    EXPECT_EQ(scope.destroyed, scope.constructed);
}

} // namespace
