/*
 * Looks through a loaded scene for mistakes that would make the game misbehave quietly, such as
 * unset references, levels that do not match the spawn points, wrong tags, missing sounds and
 * capsules that start inside solids. Each check appends to one shared list, and each entry holds a
 * place, a problem and a fix. CheckScene sets up a simulator, hands its scene to FindSceneProblems
 * and prints the list. The script is checked against the same scene, so its targets can be
 * resolved without playing a frame.
 */
#include "apps/skyhop-sim/SceneCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Scene.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/scene/ClickBinding.h"
#include "engine/scene/ObjectPath.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Widgets.h"
#include "game/finish/Leaderboard.h"
#include "game/run/LevelEnd.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/Respawn.h"
#include "game/run/StartGameLogic.h"
#include "game/services/AudioManager.h"

namespace sim {

namespace {

using Problems = std::vector<SceneProblem>;

// The tags the game compares, exactly as written (a tag that differs only by case never matches).
constexpr const char* kKnownTags[] = {"Untagged", "Player", "Enemy", "LevelEnd"};
constexpr const char* kLevelEndTag = "LevelEnd";
constexpr const char* kHazardTag = "Enemy";

std::string Ref(const sky::SceneObject& o) { return sky::WriteObjectRef(&o).get<std::string>(); }
// Gives a place in the form OBJECT/Type.field, for example an object's reference followed by
// "/LevelEnd.level". The type and field names are passed as text and must match the scene's
// spelling.
std::string Where(const sky::Component& c, const std::string& type, const std::string& field) {
  return Ref(c.object()) + "/" + type + "." + field;
}
std::string Lower(std::string s) {
  // tolower is undefined for negative values, so each character goes through unsigned char first.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
std::string Number(float v) {
  char buf[32];
  // %g drops trailing zeros and keeps six significant digits, so 0.9f prints as 0.9.
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// Visits an object before its children, depth first from each root. The lists are being iterated
// during the visit, so a visitor must not add, remove or reparent objects.
void EachObject(sky::Scene& scene, const std::function<void(sky::SceneObject&)>& visit) {
  std::function<void(sky::SceneObject&)> walk = [&](sky::SceneObject& o) {
    visit(o);
    for (sky::Transform* child : o.transform().children()) walk(child->object());
  };
  for (sky::SceneObject* root : scene.roots()) walk(*root);
}

/// References and lists a component cannot work without ("must be set" in --list-types).
void CheckNeededFields(sky::Scene& scene, Problems& out) {
  const sky::Registry& registry = sky::Registry::Instance();
  EachObject(scene, [&](sky::SceneObject& o) {
    for (const auto& c : o.components()) {
      const sky::TypeInfo* type = registry.TypeOf(*c);
      // Components whose type is not in the registry have no field list and are skipped.
      if (!type) continue;
      for (const sky::FieldInfo& f : type->fields) {
        if (!f.needed) continue;
        // The field is judged by its JSON form: null means unset, an empty array means nothing was
        // listed, and in a filled array each null element is reported with its index. Other values
        // pass, including 0 and empty text.
        const nlohmann::json value = f.write(*c);
        const std::string fix = "set \"" + f.name + "\" on this " + type->name + ": " + (f.kind ? f.kind() : "");
        const std::string why = f.meaning.empty() ? "" : " (" + f.meaning + ")";
        if (value.is_null()) {
          out.push_back({Where(*c, type->name, f.name), "is not set, and the " + type->name + " needs it" + why, fix});
        } else if (value.is_array() && value.empty()) {
          out.push_back({Where(*c, type->name, f.name), "is empty, and the " + type->name + " needs it" + why, fix});
        } else if (value.is_array()) {
          for (size_t i = 0; i < value.size(); ++i)
            if (value[i].is_null())
              out.push_back({Where(*c, type->name, f.name) + "[" + std::to_string(i) + "]",
                             "is not set (or names an object without the right component)" + why, fix});
        }
      }
    }
  });
}

// Returns whether a solid collider exists and reports triggers through `hasTrigger`. That flag is
// only ever raised, so callers must start it at false. Capsule controllers are left out, and an
// object with both kinds gives true for both.
bool HasSolidCollider(const sky::SceneObject& o, bool& hasTrigger) {
  bool solid = false;
  for (const auto& c : o.components())
    if (const auto* collider = dynamic_cast<const sky::Collider*>(c.get()))
      if (!dynamic_cast<const sky::CapsuleController*>(collider)) (collider->isTrigger ? hasTrigger : solid) = true;
  return solid;
}

/// Level markers, spawn points, the player's level and a saved run must agree.
void CheckLevels(sky::Scene& scene, Problems& out) {
  const std::vector<game::Respawn*> spawns = scene.FindComponents<game::Respawn>();
  const std::vector<game::LevelEnd*> markers = scene.FindComponents<game::LevelEnd>();
  const std::vector<game::PlayerLevelBehaviour*> players = scene.FindComponents<game::PlayerLevelBehaviour>();
  // The first Respawn stands for the course. With n spawn points a player may be on levels 0 to n
  // - 1 and a marker may carry 1 to n - 1, so six points allow markers 1 to 5, and 5 ends the
  // course. Without a Respawn n is 0, and the checks that use it are skipped.
  const game::Respawn* respawn = spawns.empty() ? nullptr : spawns.front();
  const int n = respawn ? respawn->GetSpawnPointsAmount() : 0;
  const std::string range = "levels 0 to " + std::to_string(n - 1) + " (" + std::to_string(n) + " spawn points)";
  const std::string spawnField = respawn ? Where(*respawn, "Respawn", "transformSpawnPoints") : "";

  if (!respawn && (!markers.empty() || !players.empty()))
    out.push_back({"(scene)", "has level markers or a PlayerLevelBehaviour but no Respawn, so no level has a spawn point",
                   "add an object with a Respawn whose \"transformSpawnPoints\" lists one object per level"});
  if (spawns.size() > 1)
    out.push_back({Where(*spawns[1], "Respawn", "transformSpawnPoints"),
                   "is a second Respawn; the player uses only the one its \"respawn\" names",
                   "keep one Respawn in the scene"});

  bool courseEnds = false;
  // One marker can yield up to three problems, for its level, its tag and its collider, since each
  // is tested independently.
  for (const game::LevelEnd* m : markers) {
    const sky::SceneObject& o = m->object();
    if (respawn && (m->level < 1 || m->level > n - 1))
      out.push_back({Where(*m, "LevelEnd", "level"),
                     "is " + std::to_string(m->level) + ", outside 1 to " + std::to_string(n - 1) + " (the course has " + range + ")",
                     n >= 2 ? "use a level from 1 to " + std::to_string(n - 1) + ", or add spawn points to " + spawnField
                            : "add spawn points to " + spawnField + ": a course needs at least two"});
    // Reaching level n - 1 is what finishes the course, so one marker with that level is enough.
    if (respawn && m->level == n - 1) courseEnds = true;
    if (!o.CompareTag(kLevelEndTag))
      out.push_back({Ref(o) + ".tag", "is \"" + o.tag() + "\" on an object with a LevelEnd marker: the runner's touch is ignored",
                     "set \"tag\": \"LevelEnd\""});
    // Declared inside the loop so that one marker's trigger does not carry over to the next. It
    // also picks the message: a collider of the wrong kind, or none at all.
    bool hasTrigger = false;
    if (!HasSolidCollider(o, hasTrigger))
      out.push_back({Ref(o) + "/BoxCollider.isTrigger",
                     hasTrigger ? "the LevelEnd marker sits on a trigger collider: the runner passes through and the level never counts"
                                : "the LevelEnd marker's object has no collider: the runner can never touch it",
                     hasTrigger ? "set \"isTrigger\": false (markers are solid boxes the runner runs into; hazards are triggers)"
                                : "add a solid {\"type\": \"BoxCollider\"} to the marker's object"});
  }
  // Left out for fewer than two spawn points, where no marker level is valid, and for scenes
  // without a player, where nobody could finish.
  if (respawn && n >= 2 && !courseEnds && !players.empty())
    out.push_back({spawnField, "has " + std::to_string(n) + " spawn points but no LevelEnd has level " + std::to_string(n - 1) +
                                   ": the course never finishes",
                   "give the last marker \"level\": " + std::to_string(n - 1) + " (the number of spawn points - 1)"});

  for (const game::PlayerLevelBehaviour* p : players) {
    // Level 0 is allowed here though not for markers: the player starts there, and markers lead on
    // from it.
    if (respawn && (p->levelPlayer < 0 || p->levelPlayer > n - 1))
      out.push_back({Where(*p, "PlayerLevelBehaviour", "levelPlayer"),
                     "is " + std::to_string(p->levelPlayer) + ", but the course has " + range,
                     "use a level from 0 to " + std::to_string(n - 1) + " (0 starts at the first spawn point)"});
    // Looked for on the player's own object only; a capsule on a child does not count.
    if (!p->object().GetComponent<sky::CapsuleController>())
      out.push_back({Ref(p->object()) + "/CapsuleController",
                     "is missing on the player's object: level markers are met by the capsule's own movement",
                     "add {\"type\": \"CapsuleController\", \"center\": [0, 0.9, 0], \"radius\": 0.4, \"height\": 1.8}"});
  }

  // A saved run the start panel would offer but cannot place (with --prefs).
  if (auto* prefs = scene.GetService<sky::PrefsStore>(); prefs && respawn) {
    // A store without the key gives 0, which means no saved run. With six spawn points a saved
    // level of 5 passes and 6 is reported.
    const int saved = prefs->GetInt(game::StartGameLogic::LevelPreviousGame, 0);
    if (saved > n - 1)
      out.push_back({"--prefs LevelPreviousGame",
                     "the saved run is on level " + std::to_string(saved) + ", but the course has " + range +
                         ": Continue on the start panel does nothing",
                     "press Start again in the game, or run with another --prefs file"});
  }
}

/// Hazards are trigger volumes, and tags must match the game's exactly.
void CheckTags(sky::Scene& scene, Problems& out) {
  EachObject(scene, [&](sky::SceneObject& o) {
    // Reports a tag that equals a known one except for case: "player" is reported with "Player" as
    // the fix, while an unrelated tag such as "Wall" passes. The known tags differ even in lower
    // case, so a tag is reported at most once.
    for (const char* known : kKnownTags)
      if (o.tag() != known && Lower(o.tag()) == Lower(known))
        out.push_back({Ref(o) + ".tag", "is \"" + o.tag() + "\", which the game does not know (tags are case-sensitive)",
                       std::string("set \"tag\": \"") + known + "\""});
    // The comparison uses the exact tag, so an object tagged "enemy" gets the spelling problem
    // above and not this one as well.
    if (o.CompareTag(kHazardTag)) {
      bool hasTrigger = false;
      // Only the trigger flag matters here; a hazard may have a solid collider too, provided it
      // also has a trigger.
      HasSolidCollider(o, hasTrigger);
      if (!hasTrigger)
        out.push_back({Ref(o) + "/BoxCollider.isTrigger",
                       "the object is tagged \"Enemy\" but has no trigger collider: the runner is never sent back by it",
                       "give it a collider with \"isTrigger\": true (hazards are trigger volumes)"});
    }
  });
}

/// The board fetches and uploads under its public key.
void CheckBoards(sky::Scene& scene, Problems& out) {
  for (const game::Leaderboard* board : scene.FindComponents<game::Leaderboard>()) {
    std::string key, problem;
    // The key itself is dropped; the call is made to learn whether one can be resolved and, if
    // not, why.
    if (!board->ResolvePublicKey(key, problem))
      out.push_back({Where(*board, "Leaderboard", "PublicKey"), problem + ": the board never fetches and no time is uploaded",
                     "add \"settings\": {\"leaderboardPublicKey\": \"<64 hex digits>\"} at the top of the scene "
                     "(openssl rand -hex 32 makes one)"});
  }
}

/// Clip names that are not in the clip library, and the sounds the game plays by name.
void CheckSounds(sky::Scene& scene, Problems& out) {
  const sky::AudioClipLibrary& clips = sky::AudioSystem::Of(scene).clips();
  // The available names are joined once, because the same advice serves both loops below.
  std::string known;
  for (const std::string& n : clips.names()) known += (known.empty() ? "" : ", ") + n;
  const std::string choose = known.empty() ? "remove the clip (this build has no clips; the sound stays silent)"
                                           : "use one of " + known + ", or null";
  // An empty clip is accepted as a silent sound; only a name that the library lacks is a problem.
  for (const game::AudioManager* m : scene.FindComponents<game::AudioManager>())
    for (size_t i = 0; i < m->sounds.size(); ++i)
      if (!m->sounds[i].clip.empty() && !clips.Contains(m->sounds[i].clip.name))
        out.push_back({Where(*m, "AudioManager", "sounds[" + std::to_string(i) + "].clip"),
                       "names the clip \"" + m->sounds[i].clip.name + "\", which does not exist", choose});
  // Sources that share an object with an AudioManager are passed over; the manager's clip names
  // were checked in the loop above.
  for (const sky::AudioSource* s : scene.FindComponents<sky::AudioSource>())
    if (!s->clip().empty() && !clips.Contains(s->clip().name) && !s->object().GetComponent<game::AudioManager>())
      out.push_back({Where(*s, "AudioSource", "clip"), "names the clip \"" + s->clip().name + "\", which does not exist", choose});

  // The sounds the game's own components ask for by name.
  struct Wanted {
    const char* sound;
    const char* user;  ///< the registered type that plays it
    const char* when;
  };
  // "Jump" appears twice because two types play it; `reported` keeps a missing sound from being
  // listed once for each.
  const Wanted wanted[] = {{"BackgroundMusic", "GameManager", "at the start"},
                           {"DeathSoundEffect", "Respawn", "at every fall or hazard"},
                           {"Jump", "FakePlayerBehaviour", "when a rival jumps"},
                           {"Jump", "SamplePlayerAnimationController", "when the player jumps"}};
  const auto managers = scene.FindComponents<game::AudioManager>();
  const sky::Registry& registry = sky::Registry::Instance();
  std::vector<std::string> reported;
  for (const Wanted& w : wanted) {
    // A type name that is not registered gives null, and its row is then treated as unused.
    const sky::TypeInfo* user = registry.Find(w.user);
    bool used = false;
    EachObject(scene, [&](sky::SceneObject& o) {
      for (const auto& c : o.components())
        if (user && std::type_index(typeid(*c)) == user->type) used = true;
    });
    if (!used || std::find(reported.begin(), reported.end(), w.sound) != reported.end()) continue;
    if (managers.empty()) {
      // Without a manager one problem covers every sound, since its fix lists them all. In a scene
      // with a GameManager and a Respawn, "BackgroundMusic" is reported and "DeathSoundEffect" is
      // merely marked as handled.
      if (reported.empty())
        out.push_back({"(scene)", std::string("has a ") + w.user + " but no AudioManager, which plays \"" + w.sound + "\" " + w.when,
                       "add an object with {\"type\": \"AudioManager\", \"sounds\": [{\"name\": \"BackgroundMusic\"}, "
                       "{\"name\": \"DeathSoundEffect\"}, {\"name\": \"Jump\"}]}"});
      reported.push_back(w.sound);
      continue;
    }
    // Only the first manager is searched; sounds in a second one do not satisfy the check.
    const auto& sounds = managers.front()->sounds;
    if (std::none_of(sounds.begin(), sounds.end(), [&](const auto& s) { return s.name == w.sound; })) {
      out.push_back({Where(*managers.front(), "AudioManager", "sounds"),
                     std::string("has no sound named \"") + w.sound + "\", which the " + w.user + " plays " + w.when,
                     std::string("add {\"name\": \"") + w.sound + "\"} to \"sounds\""});
      reported.push_back(w.sound);
    }
  }
}

/// A capsule that starts overlapping a solid collider is pushed out sideways at its first move.
void CheckCapsules(sky::Scene& scene, Problems& out) {
  sky::PhysicsWorld& physics = sky::PhysicsWorld::Of(scene);
  // Must come before the overlap queries, which run against the physics world and not the scene's
  // transforms.
  physics.SyncTransforms();
  for (sky::CapsuleController* capsule : scene.FindComponents<sky::CapsuleController>()) {
    // Disabled capsules and those on inactive objects are skipped.
    if (!capsule->enabled() || !capsule->object().activeInHierarchy()) continue;
    const sky::ColliderPlacement p = capsule->Placement();
    // Touching is fine (a capsule standing on a floor): only overlaps deeper than the skin count.
    const float probe = p.shape.radius - std::max(capsule->skinWidth, 0.02f);
    // A capsule no thicker than the margin leaves no sphere to test with and is skipped.
    if (probe <= 0.0f) continue;
    // Half the length of the capsule's straight middle part: height 1.8 and radius 0.4 give 0.5. A
    // height below the diameter would go negative, so it is held at 0 and the capsule is treated
    // as a sphere.
    const float half = std::max(p.shape.height * 0.5f - p.shape.radius, 0.0f);
    // Spheres are placed less than half a probe radius apart so that thin colliders are not
    // missed. With a 0.02 margin the probe is 0.38, so 1 + ceil(1.0 / 0.19) = 7 steps and 8
    // spheres, about 0.14 apart. The added 1 keeps the division below valid when `half` is 0.
    const int samples = 1 + static_cast<int>(std::ceil(2.0f * half / (0.5f * probe)));
    std::vector<const sky::SceneObject*> inside;
    for (int i = 0; i <= samples; ++i) {
      const float y = -half + 2.0f * half * static_cast<float>(i) / static_cast<float>(samples);
      for (sky::Collider* c : physics.OverlapSphere(p.position + sky::vec3(0, y, 0), probe, sky::kAllLayers,
                                                    sky::QueryTriggers::Ignore)) {
        const sky::SceneObject* o = &c->object();
        // The capsule's own object is excluded, or its own colliders would count as obstacles.
        if (o == &capsule->object() || c->isTrigger) continue;
        // Neighbouring spheres overlap and find the same object again, so each is kept once.
        if (std::find(inside.begin(), inside.end(), o) == inside.end()) inside.push_back(o);
      }
    }
    if (inside.empty()) continue;
    std::string names;
    for (const sky::SceneObject* o : inside) names += (names.empty() ? "" : ", ") + Ref(*o);
    // The message uses the component's own fields, the numbers the reader finds in the scene, with
    // the height raised to at least the diameter.
    const float height = std::max(capsule->height, 2.0f * capsule->radius);
    // Measured from the object's origin: centre 0 and height 1.8 put the bottom at -0.9, and the
    // fix then proposes half the height, 0.9, as the centre.
    const float bottom = capsule->center.y - height * 0.5f;
    out.push_back({Where(*capsule, "CapsuleController", "center"),
                   "the capsule (centre " + Number(capsule->center.y) + " above the object, height " + Number(height) +
                       ", radius " + Number(capsule->radius) + ", so its bottom is " + Number(bottom) +
                       " from the object) starts inside " + names + ": the first move pushes it out sideways and it may fall",
                   "put the capsule's bottom on the object's origin with \"center\": [0, " + Number(height * 0.5f) +
                       ", 0] and the object on the floor's top (e.g. \"center\": [0, 0.9, 0], \"radius\": 0.4, \"height\": 1.8), "
                       "or move the object up"});
  }
}

// Labels an event for the problem's place. Keys, mouse and gamepad controls reach the default case
// and show just their quoted name.
std::string EventName(const ScriptEvent& e) {
  switch (e.kind) {
    case ScriptEvent::Kind::Click: return "click \"" + e.target + "\"";
    case ScriptEvent::Kind::Call: return "call \"" + e.target + "\"";
    case ScriptEvent::Kind::Set: return "set \"" + e.target + "\"";
    case ScriptEvent::Kind::Submit: return "submit \"" + e.target + "\"";
    case ScriptEvent::Kind::Pointer: return "pointer";
    case ScriptEvent::Kind::Screen: return "screen " + e.value.dump();
    case ScriptEvent::Kind::Touch: return "touch";
    case ScriptEvent::Kind::Online: return "online " + e.value.dump();
    default: return "\"" + e.target + "\"";
  }
}

/// Events that never happen (after the last frame) and targets that do not resolve.
void CheckScript(sky::Scene& scene, const InputScript& script, long long lastFrame, Problems& out) {
  // Events are sorted by frame: the late ones are the tail, reported together.
  const auto late = std::find_if(script.events.begin(), script.events.end(),
                                 [lastFrame](const ScriptEvent& e) { return e.frame > lastFrame; });
  // With a last frame of 600 and events at 610 and 700, one problem reads "frame 610 to 700 (2
  // events)" and advises --frames 700. A single late event is named by its kind and target
  // instead.
  if (late != script.events.end()) {
    const long long count = script.events.end() - late;
    const long long last = script.events.back().frame;
    out.push_back({"--input frame " + std::to_string(late->frame) + (count > 1 ? " to " + std::to_string(last) : "") + " " +
                       (count > 1 ? "(" + std::to_string(count) + " events)" : EventName(*late)),
                   std::string(count > 1 ? "come" : "comes") + " after the run's last frame (" + std::to_string(lastFrame) +
                       "), so " + (count > 1 ? "they never happen" : "it never happens"),
                   "run longer (--frames " + std::to_string(last) + " or more) or move the events earlier"});
  }
  // Late events are included here as well, so one can be reported both for its frame and for its
  // target.
  for (const ScriptEvent& e : script.events) {
    const std::string where = "--input frame " + std::to_string(e.frame) + " " + EventName(e);
    std::string why;
    switch (e.kind) {
      case ScriptEvent::Kind::Click: {
        // The target needs a "#" and at least one more character: "#start" looks up "start", while
        // "start" or "#" alone gives an empty id and counts as naming no object.
        const std::string id = e.target.size() > 1 && e.target[0] == '#' ? e.target.substr(1) : "";
        const sky::SceneObject* o = id.empty() ? nullptr : scene.FindById(id);
        if (!o)
          out.push_back({where, "names no object", "click the \"#id\" of an object that has a Button"});
        else if (!o->GetComponent<sky::Button>())
          out.push_back({where, "names an object without a Button", "click an object with a Button, or use \"call\" for an operation"});
        break;
      }
      case ScriptEvent::Kind::Call: {
        sky::ReadContext ctx;
        // Lets the parser resolve ids against this scene, so a binding to an absent object can be
        // detected.
        ctx.findObject = [&scene](const std::string& id) { return scene.FindById(id); };
        // The binding is parsed for its errors alone and the result is dropped, so nothing is
        // called on the scene. Exceptions other than CodecError pass through to the caller.
        try {
          (void)sky::ParseClickBinding(e.target, ctx);
        } catch (const sky::CodecError& error) {
          out.push_back({where, error.what(), "see skyhop-sim --list-types TYPE for the operations and their argument"});
        }
        break;
      }
      case ScriptEvent::Kind::Set:
        // CheckPath supplies the reason in `why`, which is declared afresh for each event.
        if (!sky::CheckPath(scene, e.target, why))
          out.push_back({where, why, "use a path as --watch takes it (#id.position, #id/Type.field)"});
        break;
      case ScriptEvent::Kind::Submit: {
        const std::string id = e.target.size() > 1 && e.target[0] == '#' ? e.target.substr(1) : "";
        const sky::SceneObject* o = id.empty() ? nullptr : scene.FindById(id);
        // Unlike a click, a missing object and a missing InputField share one message.
        if (!o || !o->GetComponent<sky::InputField>())
          out.push_back({where, "names no object with an InputField", "submit the \"#id\" of an object that has an InputField"});
        break;
      }
      // The other kinds name no object in the scene, so there is nothing to resolve.
      default: break;
    }
  }
}

}  // namespace

// The order of the calls is the order of the printed problems. A null script skips the script
// check, and `lastFrame` is then unused.
std::vector<SceneProblem> FindSceneProblems(sky::Scene& scene, const InputScript* script, long long lastFrame) {
  Problems out;
  CheckNeededFields(scene, out);
  CheckLevels(scene, out);
  CheckTags(scene, out);
  CheckSounds(scene, out);
  CheckBoards(scene, out);
  CheckCapsules(scene, out);
  if (script) CheckScript(scene, *script, lastFrame, out);
  return out;
}

// Returns 2 when the scene cannot be set up, 1 when problems were found and 0 when none were.
// Setup failures go to `err` and the findings to `out`.
int CheckScene(const SimOptions& options, std::FILE* out, std::FILE* err) {
  // Trace and watches are cleared on a copy, so the caller's options stay as they were.
  SimOptions loadOnly = options;
  loadOnly.trace.clear();
  loadOnly.watches.clear();
  Simulator simulator(loadOnly);
  std::string error;
  // Must succeed before the scene and script are read from the simulator below.
  if (!simulator.Setup(error)) {
    std::fprintf(err, "skyhop-sim: %s\n", error.c_str());
    return 2;
  }
  const std::vector<SceneProblem> problems =
      FindSceneProblems(simulator.scene(), options.input.empty() ? nullptr : &simulator.script(), options.FrameCount());
  for (const SceneProblem& p : problems)
    std::fprintf(out, "%s: %s: %s. Fix: %s.\n", options.scene.c_str(), p.where.c_str(), p.problem.c_str(), p.fix.c_str());
  if (problems.empty()) {
    std::fprintf(out, "%s: no problems found\n", options.scene.c_str());
    return 0;
  }
  // The closing count follows the individual lines, with the plural "s" left off for exactly one.
  std::fprintf(out, "%s: %zu problem%s\n", options.scene.c_str(), problems.size(), problems.size() == 1 ? "" : "s");
  return 1;
}

}  // namespace sim
