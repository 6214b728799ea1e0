// The map window's background: the world map through a view of the camera's world, following
// the window's visible area, with the active quest's sign.
#include <cmath>
#include <limits>

#include "engine/frame/FrameBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/ui/game/map/MapView.h"
#include "qv/ui/game/map/MapViewInt.h"
#include "qv/ui/game/map/MapWindowInt.h"

namespace {

// Map pixels around the player (5000 world units) whose exploration is read again.
constexpr float EXPLORED_REACH = 52.083332f;
constexpr float NO_SIGN = std::numeric_limits<float>::infinity();

// The layer keeps no map state of its own beyond the view. Tick copies the camera's position into
// it, and UI messages change its exploration, frontier and marker between ticks.
class CMapViewLayer final : public MapLayer {
public:
    explicit CMapViewLayer(MapCamera* camera) : MapLayer(camera) {
        m_view = MapViewCreate(camera->world, 0);
        // The map rectangle, bounds and trail switch are set only here, so a later change to the
        // camera's rectangles does not reach the view through this class.
        MapViewSetMapRect(m_view, camera->mapRect);
        const MapRect& c = camera->clampRect;
        MapViewSetBounds(m_view, {float(c.x0), float(c.y0), float(c.x1), float(c.y1)});
        MissionCliScreens& mission = MissionCliGetScreens();
        MapViewShowTrail(
            m_view, MapTrailEnabled(mission.MissionCliGetMap(), mission.MissionCliGetMapFlags()));
        MapViewSetDetail(m_view, 1.0f);
        MapViewSetTransparency(m_view, 1.0f);
    }
    ~CMapViewLayer() override { MapViewDestroy(m_view); }

    void Tick(float elapsed) override {
        const RectF rect = MapCameraVisibleRect(*m_camera);
        // Both rectangles and the player position go in before MapViewTick, so the tick's chunk
        // loading and fading work on the area visible now, not on the previous tick's.
        MapViewSetChunkRect(m_view, rect);
        MapViewSetViewRect(m_view, rect);
        MapViewSetPlayerPos(m_view, MapCameraUpdateFollowPoint(*m_camera));
        MapViewTick(m_view, elapsed);
    }

    void OnUiMessage(uint32_t msgId, const void* payload) override {
        switch (msgId) {
            case UI_MSG_EXPLORED: {
                const Vector2 p = m_camera->followPoint;
                // The box is centred on the follow point and reaches the same distance each way:
                // for p = (1000, 2000) it spans about 947.9 to 1052.1 in x and 1947.9 to 2052.1 in
                // y.
                MapViewUpdateExplored(m_view, {p.x - EXPLORED_REACH, p.y - EXPLORED_REACH,
                                               p.x + EXPLORED_REACH, p.y + EXPLORED_REACH});
                break;
            }
            case GUILD_UI_MSG_TABLE_COMPLETE:
                MapViewRebuildFrontier(m_view);
                break;
            case UI_MSG_QUEST_ADDED:
                OnQuest(*FrameBroadcastRead<UI_MSG_QUEST_ADDED>(payload));
                break;
            case UI_MSG_QUEST_MARKER:
                OnQuest(*FrameBroadcastRead<UI_MSG_QUEST_MARKER>(payload));
                break;
            case UI_MSG_QUEST_ACTIVE:
                OnQuest(*FrameBroadcastRead<UI_MSG_QUEST_ACTIVE>(payload));
                break;
            case UI_MSG_QUEST_MARKER_SET:
                OnQuest(*FrameBroadcastRead<UI_MSG_QUEST_MARKER_SET>(payload));
                break;
            case UI_MSG_QUEST_REMOVED:
                // Removing a quest other than the marker's owner leaves the sign in place. The id
                // is cast because markerOwner is signed, with -1 as its initial value.
                if (int32_t(FrameBroadcastRead<UI_MSG_QUEST_REMOVED>(payload)->questId) ==
                    m_view->markerOwner)
                    MapViewClearMarkers(m_view);
                break;
            case UI_MSG_QUEST_CLEARED:
                MapViewClearMarkers(m_view);
                break;
            default:
                break;
        }
    }

    void Draw() override { MapViewDraw(m_view); }
    void DrawOver() override { MapViewDrawMarker(m_view); }

private:
    // The window shows the quest's sign only (marker 1).
    void OnQuest(const CharCliMsgQuest& quest) {
        uint32_t active = 0, mapId = 0;
        // With quest 7 active, a message about quest 9 stops here and the current sign stays. When
        // the call reports no active quest, any quest's message sets the sign.
        if (CharCliGetScreens().CharCliQuestGetActive(&active, &mapId) && active != quest.questId)
            return;
        // Only x is tested. A non-finite position skips the conversion and reaches the view
        // unchanged, so (+inf, +inf) still means an absent marker.
        const Vector2 sign = std::isfinite(quest.x)
                                 ? MapWorldToMapPixel(m_camera->mapRect, {quest.x, quest.y})
                                 : Vector2{quest.x, quest.y};
        MapViewSetMarkers(m_view, int32_t(quest.questId), {NO_SIGN, NO_SIGN}, sign);
    }

    MapView* m_view = nullptr;
};

}   // namespace

// The caller owns the returned layer. The camera must outlive it, since Tick and the message
// handlers read through the pointer.
MapLayer* MapWindowViewLayerCreate(MapCamera* camera) {
    return new CMapViewLayer(camera);
}
