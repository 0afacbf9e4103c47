/*
 * Reads path segments with bounds checks. A position is a pair: a segment index and the coordinate
 * index reached by adding up the counts of the segments before it; PathDataIterator advances the
 * two together and PathDataSegment checks both. The code after each error call relies on that call
 * not returning.
 */
#include "runtime/platforminterface/pathdata.h"

#include "runtime/platforminterface/log.h"

namespace Oru::PlatformInterface {

namespace {
// Indexed by SegmentType, so the order must follow the enum. Counts are floats, not points: an
// arc's 5 are two radii, a rotation and the target.
constexpr std::uint8_t coordinatesPerType[] = {0, 2, 2, 4, 6, 5, 5, 5, 5, 0};
}

PathData::SegmentType PathData::segmentAt(std::uint32_t index) const
{
    if (index >= segmentCount)
        error(72, 100057, static_cast<std::int32_t>(index), static_cast<std::int32_t>(segmentCount));
    return static_cast<SegmentType>(segments[index]);
}

std::uint32_t PathData::controlElementCountForSegmentType(SegmentType type)
{
    // Bytes are cast to SegmentType without a check, so an unknown one is caught here.
    if (type > Separator)
        error(100, 100059, type);
    return coordinatesPerType[type];
}

PathDataSegment::PathDataSegment(const PathData &path, std::uint32_t segmentIndex, std::uint32_t coordinateIndex)
{
    if (segmentIndex >= path.segmentCount)
        error(117, 100062, static_cast<std::int32_t>(segmentIndex), static_cast<std::int32_t>(path.segmentCount));
    type = static_cast<PathData::SegmentType>(path.segments[segmentIndex]);
    const std::uint32_t count = PathData::controlElementCountForSegmentType(type);
    // Written so that a huge coordinate index cannot wrap past the check.
    if (coordinateIndex > path.coordinateCount || count > path.coordinateCount - coordinateIndex)
        error(123, 100063, static_cast<std::int32_t>(coordinateIndex), static_cast<std::int32_t>(path.coordinateCount),
              type);
    coordinates = path.coordinates ? path.coordinates + coordinateIndex : nullptr;
}

PathDataSegment PathDataIterator::next()
{
    if (atEnd())
        error(247, 100060, static_cast<std::int32_t>(m_segmentIndex), static_cast<std::int32_t>(m_path->segmentCount));
    // Built before the indices move; after a Move and a Line they stand at 2 and 4.
    const PathDataSegment segment(*m_path, m_segmentIndex, m_coordinateIndex);
    ++m_segmentIndex;
    m_coordinateIndex += PathData::controlElementCountForSegmentType(segment.type);
    return segment;
}

PathDataSegment PathDataIterator::peek() const
{
    if (atEnd())
        error(256, 100060, static_cast<std::int32_t>(m_segmentIndex), static_cast<std::int32_t>(m_path->segmentCount));
    return PathDataSegment(*m_path, m_segmentIndex, m_coordinateIndex);
}

} // namespace Oru::PlatformInterface
