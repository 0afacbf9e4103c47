/*
 * Passes targets and values from an animation group on to its children, and runs a sequence of
 * them one at a time. doStart brings the list into declaration order and starts the first child;
 * doTick drives the current child and moves on once it is no longer active. startNext leaves
 * current null when no child remains, which is the callers' sign to stop the whole sequence.
 */
#include "demos/runtime-additions/sequentialanimation.h"

namespace Oru::Private {

namespace {

// Finishing counts as active, so the next child waits until the current one has left that state
// too.
bool isActive(const Animation *animation)
{
    return animation->state() == Animation::Running || animation->state() == Animation::Finishing;
}

} // namespace

GroupAnimation::~GroupAnimation() = default;

void GroupAnimation::on(Oru::Property<int> *property)
{
    for (Animation *child = children.first(); child; child = child->next())
        child->on(property);
}

void GroupAnimation::on(Oru::Property<float> *property)
{
    for (Animation *child = children.first(); child; child = child->next())
        child->on(property);
}

void GroupAnimation::on(Oru::Property<double> *property)
{
    for (Animation *child = children.first(); child; child = child->next())
        child->on(property);
}

void GroupAnimation::on(Oru::Property<PlatformInterface::Rgba32> *property)
{
    for (Animation *child = children.first(); child; child = child->next())
        child->on(property);
}

bool GroupAnimation::applyValue(PropertyBase *property, const void *value)
{
    bool any = false;
    // The call stands before || so that every child gets the value, even after an earlier one has
    // returned true.
    for (Animation *child = children.first(); child; child = child->next())
        any = child->applyValue(property, value) || any;
    return any;
}

void GroupAnimation::setProperty(PropertyBase *property)
{
    // An empty group is an error only here; on and applyValue simply do nothing.
    if (children.isEmpty())
        PlatformInterface::error(273, EmptyGroupError);
    for (Animation *child = children.first(); child; child = child->next())
        child->setProperty(property);
}

// The children list detaches itself (checking its first link) as a member.
SequentialAnimation::~SequentialAnimation() = default;

void SequentialAnimation::doStart()
{
    // Children are linked at the front, so the list begins reversed. Clearing the flag keeps later
    // starts from flipping it back.
    if (reversed) {
        // Each following child moves to the front in turn.
        if (Animation *oldFirst = children.first()) {
            // oldFirst stays the same node throughout: C, B, A becomes B, C, A and then A, B, C,
            // when nothing follows C any more.
            while (Animation *following = oldFirst->next()) {
                following->remove();
                following->insertInto(children);
            }
        }
        reversed = 0;
    }
    current = children.first();
    startNext();
    if (!current)
        stop(FinishedAtOnce);
}

void SequentialAnimation::startNext()
{
    while (current) {
        current->start();
        if (isActive(current))
            return;
        current = current->next();
    }
}

void SequentialAnimation::doTick()
{
    if (!current)
        return;
    if (isActive(current))
        current->doTick();
    if (isActive(current))
        return;
    current = current->next();
    startNext();
    // One loop of the sequence is over; with loops left, stop restarts it.
    if (!current)
        stop(LoopFinished);
}

void SequentialAnimation::doStop(StopReason reason)
{
    if (Animation *child = current) {
        // Cleared before the child stops, so anything that calls back into the sequence meanwhile
        // finds no current child.
        current = nullptr;
        child->stop(reason);
    }
}

} // namespace Oru::Private

namespace Oru::Private::Items {

void appendChild(GroupAnimation *group, Animation *child)
{
    child->insertInto(group->children);
    child->setParentObject(static_cast<Oru::Object *>(group));
}

} // namespace Oru::Private::Items
