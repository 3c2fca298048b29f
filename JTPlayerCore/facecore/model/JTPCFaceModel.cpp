/*
 * Checks that a face model's tables have the lengths and index ranges the code expects, and
 * answers with a single yes or no. The helpers in the unnamed namespace each test one kind of
 * table, and JTPCCheckFaceModelCounts runs them over the model, carrying the result in ok. Once ok
 * is false it stays false, so the answer doesn't tell which table failed. Container sizes are
 * tested before the loops that index into them, and that order must be kept when tables are added.
 */
#include "model/JTPCFaceModel.h"

namespace {

using namespace JTPCModelCounts;

bool IndicesBelow(std::span<const uint16_t> list, std::size_t limit)
{
    // An empty list passes here; callers that need a certain length test it separately, as ListOf
    // does.
    for (uint16_t v : list) {
        if (v >= limit) return false;
    }
    return true;
}

bool ListOf(std::span<const uint16_t> list, std::size_t count, std::size_t limit)
{
    return list.size() == count && IndicesBelow(list, limit);
}

bool TrianglesOf(std::span<const uint16_t> tris, std::size_t count, std::size_t points)
{
    // Three corner indices per triangle: the quad's 2 triangles over 4 points need exactly 6
    // indices, each 0 to 3.
    return tris.size() == 3 * count && IndicesBelow(tris, points);
}

bool RowsValid(std::span<const JTPCConstructionRow> rows, std::size_t count, int first, std::size_t points)
{
    if (rows.size() != count) return false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const JTPCConstructionRow& r = rows[k];
        // Rows must build consecutive points without gaps or repeats. With first = 14, row 0 has
        // to target 14, row 1 has to target 15, and so on.
        if (r.target != first + static_cast<int>(k)) return false;
        for (int16_t a : r.anchors) {
            // An anchor of -1 is accepted as well as a real point index. The cast keeps the
            // comparison signed; against the unsigned points, -1 would become a huge number and be
            // refused.
            if (a < -1 || a >= static_cast<int>(points)) return false;
        }
    }
    return true;
}

bool TargetsValid(std::span<const JTPCFaceTargetEntry> targets, std::size_t count)
{
    if (targets.size() != count) return false;
    for (const JTPCFaceTargetEntry& t : targets) {
        // Null pointers are allowed only for an entry that counts no points, which the loop below
        // then never reads.
        if (t.count != 0 && (t.records == nullptr || t.points == nullptr)) return false;
        for (uint16_t j = 0; j < t.count; ++j) {
            // Group numbers 0 to 10 match the eleven featureGroups lists.
            if (t.points[j] >= kVertices || t.records[j].group > 10) return false;
        }
    }
    return true;
}

bool StripsValid(std::span<const JTPCStripTargetEntry> targets, std::size_t count)
{
    if (targets.size() != count) return false;
    for (const JTPCStripTargetEntry& t : targets) {
        // One entry may list at most as many points as a teeth strip has. Unlike the face targets,
        // its records carry no group test.
        if (t.count > kTeethPoints) return false;
        if (t.count != 0 && (t.records == nullptr || t.points == nullptr)) return false;
        for (uint16_t j = 0; j < t.count; ++j) {
            if (t.points[j] >= kTeethPoints) return false;
        }
    }
    return true;
}

bool WeightsValid(std::span<const JTPCWeightedIndex> list, std::size_t count, std::size_t limit)
{
    if (list.size() != count) return false;
    for (const JTPCWeightedIndex& e : list) {
        if (e.index >= limit) return false;
    }
    return true;
}

}  // namespace

bool JTPCCheckFaceModelCounts(const JTPCFaceModel& m) noexcept
{
    // Required length of each feature group by its number: group 4 must list 44 vertices, group 8
    // must list 315.
    static constexpr std::size_t kGroupCounts[11] = {12, 12, 28, 28, 44, 28, 7, 7, 315, 4, 14};
    bool ok = m.defaultVertices.size() == kVertices && m.defaultSurround.size() == kSurroundPoints
              && m.defaultTeethLower.size() == kTeethPoints && m.defaultTeethUpper.size() == kTeethPoints
              && m.featureGroups.size() == 11;
    // The ok in the condition does two jobs: it keeps g from indexing a featureGroups of the wrong
    // size, and it stops the plain assignment from overwriting an earlier failure with a later
    // success.
    for (std::size_t g = 0; ok && g < 11; ++g) ok = ListOf(m.featureGroups[g], kGroupCounts[g], kVertices);
    ok = ok && TrianglesOf(m.faceTriangles, kFaceTriangles, kVertices)
         && TrianglesOf(m.surroundTriangles, kSurroundTriangles, kSurroundPoints)
         && TrianglesOf(m.teethTriangles, kTeethTriangles, kTeethPoints)
         && TrianglesOf(m.eyeballTriangles, kEyeballTriangles, kEyeballPoints)
         && TrianglesOf(m.outerTriangles, kOuterTriangles, kOuterPoints)
         && TrianglesOf(m.frameTriangles, kFrameTriangles, kFramePoints) && TrianglesOf(m.quadTriangles, 2, 4)
         && TrianglesOf(m.mouthInteriorTriangles, kMouthInteriorTriangles, kMouthInteriorPoints)
         && m.parts.size() == kJTPCPartCount;
    ok = ok && m.teethLowerCoords.size() == kTeethPoints && m.teethUpperCoords.size() == kTeethPoints
         && m.outerCoords.size() == kOuterPoints && m.mouthInteriorCoords.size() == kMouthInteriorPoints
         && m.lashCoords.size() == 4;
    for (std::size_t k = 0; ok && k < 4; ++k) ok = m.lashCoords[k].size() == kLashPoints;
    ok = ok && m.surroundPins.size() == 38 && ListOf(m.surroundFullWeight, 38, kSurroundPoints)
         && WeightsValid(m.surroundGraded, 29, kSurroundPoints)
         && RowsValid(m.surroundConstruction, kSurroundConstructionRows, 14, kSurroundPoints)
         && ListOf(m.frameCandidates, 4, kSurroundPoints) && m.frameChains.size() == 4
         && WeightsValid(m.shoulderSharesFirst, 4, kSurroundPoints)
         && WeightsValid(m.shoulderSharesSecond, 4, kSurroundPoints) && m.faceFramePairs.size() == 6;
    // No guard is needed in this loop: it walks the table's own length, and ok && keeps an earlier
    // failure.
    for (const JTPCVertexPair& p : m.faceFramePairs) ok = ok && p.upper < kVertices && p.lower < kVertices;
    for (const JTPCSurroundPin& p : m.surroundPins) {
        ok = ok && p.vertex < kVertices && p.point < kSurroundPoints;
    }
    for (std::size_t k = 0; ok && k < m.frameChains.size(); ++k) ok = ListOf(m.frameChains[k], 7, kSurroundPoints);
    // These lists hold face vertices, hence the limit kVertices. The eyeball lists name one face
    // vertex for each eyeball point, whereas eyeballTriangles above indexes the eyeball's own
    // points.
    ok = ok && ListOf(m.eyeballA, kEyeballPoints, kVertices) && ListOf(m.eyeballB, kEyeballPoints, kVertices)
         && ListOf(m.upperLidA, 13, kVertices) && ListOf(m.lowerLidA, 13, kVertices)
         && ListOf(m.upperLidB, 13, kVertices) && ListOf(m.lowerLidB, 13, kVertices)
         && ListOf(m.outlineA, 15, kVertices) && ListOf(m.outlineB, 15, kVertices)
         && ListOf(m.restOpeningA, 2, kVertices) && ListOf(m.restOpeningB, 2, kVertices)
         && ListOf(m.browPointsA, 4, kVertices) && ListOf(m.browPointsB, 4, kVertices);
    ok = ok && m.lashTableA.size() == kLashPoints && m.lashTableB.size() == kLashPoints
         && ListOf(m.lashRootsA, 15, kLashPoints) && ListOf(m.lashTipsA, 15, kLashPoints)
         && ListOf(m.lashRootsB, 15, kLashPoints) && ListOf(m.lashTipsB, 15, kLashPoints) && m.lashPinsA.size() == 15
         && m.lashPinsB.size() == 15 && m.contourQuadsA.size() == 14 && m.contourQuadsB.size() == 14
         && m.curlGroups.size() == 6;
    // A pin joins two index spaces: vertex is in the face mesh, pinned and outer are in the lash
    // strip, so their limits differ.
    for (std::span<const JTPCLashPin> pins : {m.lashPinsA, m.lashPinsB}) {
        for (const JTPCLashPin& p : pins)
            ok = ok && p.vertex < kVertices && p.pinned < kLashPoints && p.outer < kLashPoints;
    }
    for (std::span<const JTPCContourQuad> quads : {m.contourQuadsA, m.contourQuadsB}) {
        for (const JTPCContourQuad& q : quads) {
            ok = ok && q.a < kLashPoints && q.b < kLashPoints && q.c < kLashPoints && q.d < kLashPoints;
        }
    }
    // A curl group may have any length, so its own size is passed as the count and only the
    // indices are really tested.
    for (const JTPCCurlGroup& g : m.curlGroups)
        ok = ok && g.pivot < kLashPoints && WeightsValid(g.points, g.points.size(), kLashPoints);
    ok = ok && ListOf(m.mouthInterior, kMouthInteriorPoints, kVertices)
         && ListOf(m.outerCopyMap, kOuterPoints, kVertices) && m.contourLists.size() == 12
         && ListOf(m.mouthOutline, 32, kVertices) && ListOf(m.eyeOutlineIndicesA, 28, kVertices)
         && ListOf(m.eyeOutlineIndicesB, 28, kVertices) && ListOf(m.comicAnchors, 50, kVertices);
    // Contour lists differ in length, so only a ceiling is tested: 18, the largest entry of
    // kJTPCContourListSizes.
    for (std::size_t k = 0; ok && k < m.contourLists.size(); ++k) {
        ok = m.contourLists[k].size() <= 18 && IndicesBelow(m.contourLists[k], kVertices);
    }
    ok = ok && RowsValid(m.vertexConstruction, kConstructionRows, 51, kVertices) && m.styleDepth.size() == kVertices
         && WeightsValid(m.styleList1, kVertices, kVertices) && WeightsValid(m.styleList2, kStyleList2, kVertices);
    // The face targets and both strip tables must have equal entry counts, for expressions and
    // again for visemes.
    ok = ok && TargetsValid(m.expressionTargets, kExpressionTargets) && TargetsValid(m.visemeTargets, kVisemeTargets)
         && StripsValid(m.expressionStripA, kExpressionTargets) && StripsValid(m.expressionStripB, kExpressionTargets)
         && StripsValid(m.visemeStripA, kVisemeTargets) && StripsValid(m.visemeStripB, kVisemeTargets)
         && m.visemeTable.size() == kVisemes && m.presets.size() == kPresets && m.neutralChannels.size() == 2;
    // These tables are tested for length alone; their values are not looked at.
    ok = ok && m.boneStepTable.size() == 128 && m.headStepTable.size() == 512 && m.quarterWaveTable.size() == 128
         && m.easeTable.size() == 256 && m.lifeIntervals.size() == 401 && m.mouthShadeMap.size() == 1024
         && m.comicStartPoints.size() == 4 && m.faceFrameBase.size() == 6;
    return ok;
}
