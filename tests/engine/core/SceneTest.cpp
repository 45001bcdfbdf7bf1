#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Scene.h"

using namespace sky;

namespace {

std::vector<std::string>* g_calls = nullptr;

struct Recorder : Component {
  std::string tag;
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void OnDisable() override { Note("OnDisable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Note(const char* what) {
    if (g_calls) g_calls->push_back(tag + what);
  }
};

struct Routines : Component {
  std::vector<std::string> log;
  bool flag = false;
  Routine Steps() {
    log.push_back("begin");
    co_await NextFrame{};
    log.push_back("frame");
    co_await WaitSeconds{1.0f};
    log.push_back("second");
    co_await WaitUntil{[this] { return flag; }};
    log.push_back("flag");
  }
};

class SceneFixture : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = &calls; }
  void TearDown() override { g_calls = nullptr; }
  std::vector<std::string> calls;
  Scene scene;
};

}  // namespace

TEST_F(SceneFixture, CallbacksFollowTheFrameOrder) {
  auto* a = scene.CreateObject("a")->AddComponent<Recorder>();
  a->tag = "a.";
  EXPECT_EQ(calls, (std::vector<std::string>{"Awake", "OnEnable"}));  // at creation, before the tag is set
  calls.clear();
  scene.time().fixedDeltaTime = 0.02f;
  scene.Step(0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

namespace {
// Each overrides a different part of the frame; the inherited override still counts.
struct OnlyFixed : Component {
  std::string tag;
  void FixedUpdate() override { g_calls->push_back(tag + "FixedUpdate"); }
};
struct OnlyLate : Component {
  std::string tag;
  void LateUpdate() override { g_calls->push_back(tag + "LateUpdate"); }
};
struct InheritsLate : OnlyLate {};
struct NoFrameWork : Component {};
}  // namespace

TEST_F(SceneFixture, EachFrameCallbackReachesTheComponentsThatOverrideItInCreationOrder) {
  static_assert(FrameCallbacksOf<NoFrameWork>() == 0);
  static_assert(FrameCallbacksOf<OnlyFixed>() == kFixedUpdateCallback);
  static_assert(FrameCallbacksOf<InheritsLate>() == kLateUpdateCallback);
  static_assert(FrameCallbacksOf<Recorder>() == kAllFrameCallbacks);
  SceneObject* o = scene.CreateObject("o");
  o->AddComponent<OnlyLate>()->tag = "a.";
  o->AddComponent<NoFrameWork>();
  o->AddComponent<OnlyFixed>()->tag = "b.";
  o->AddComponent<Recorder>()->tag = "c.";
  // Made without MakeComponent: the scene cannot tell, so it calls every callback.
  auto loose = std::make_unique<InheritsLate>();
  loose->tag = "d.";
  EXPECT_EQ(o->AddComponent(std::move(loose))->frameCallbacks(), kAllFrameCallbacks);
  SceneObject* doomed = scene.CreateObject("doomed");
  doomed->AddComponent<OnlyLate>()->tag = "e.";
  scene.time().fixedDeltaTime = 0.02f;
  scene.Step(0.02f);  // Start
  calls.clear();
  scene.Step(0.02f);
  scene.Destroy(doomed);  // no callbacks from now on
  scene.Step(0.02f);
  const std::vector<std::string> frame = {"b.FixedUpdate", "c.FixedUpdate", "c.Update", "a.LateUpdate", "c.LateUpdate",
                                          "d.LateUpdate"};
  std::vector<std::string> expected = frame;
  expected.push_back("e.LateUpdate");
  expected.insert(expected.end(), frame.begin(), frame.end());
  EXPECT_EQ(calls, expected);
}

TEST_F(SceneFixture, FixedStepsAccumulateAndAreCapped) {
  auto* r = scene.CreateObject("a")->AddComponent<Recorder>();
  (void)r;
  auto fixedCount = [&] {
    int n = 0;
    for (auto& c : calls) n += c == "FixedUpdate" ? 1 : 0;
    calls.clear();
    return n;
  };
  scene.Step(0.01f);
  EXPECT_EQ(fixedCount(), 0);
  scene.Step(0.01f);
  EXPECT_EQ(fixedCount(), 1);
  scene.Step(5.0f);  // a long hitch: at most 1/3 s of fixed steps
  EXPECT_EQ(fixedCount(), 16);
  scene.time().timeScale = 0.0f;
  scene.Step(0.1f);
  EXPECT_EQ(fixedCount(), 0);
  EXPECT_FLOAT_EQ(scene.time().deltaTime, 0.0f);
}

TEST_F(SceneFixture, TwoSecondsAtSixtyFramesGiveOneHundredFixedSteps) {
  scene.CreateObject("a")->AddComponent<Recorder>();
  for (int i = 0; i < 120; ++i) scene.Step(1.0f / 60.0f);
  int n = 0;
  for (auto& c : calls) n += c == "FixedUpdate" ? 1 : 0;
  EXPECT_EQ(n, 100);
}

TEST_F(SceneFixture, HidingAndShowingDeliversDisableAndEnable) {
  SceneObject* parent = scene.CreateObject("p");
  SceneObject* child = scene.CreateObject("c", &parent->transform());
  child->AddComponent<Recorder>();
  scene.Step(0.016f);
  calls.clear();
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  scene.Step(0.016f);
  EXPECT_EQ(calls, (std::vector<std::string>{"OnDisable"}));
  calls.clear();
  parent->SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"OnEnable"}));
}

TEST_F(SceneFixture, ComponentOnHiddenObjectAwakesWhenShown) {
  SceneObject* o = scene.CreateObject("o");
  o->SetActive(false);
  o->AddComponent<Recorder>();
  scene.Step(0.016f);
  EXPECT_TRUE(calls.empty());
  o->SetActive(true);
  scene.Step(0.016f);
  EXPECT_EQ(calls[0], "Awake");
  EXPECT_EQ(calls[1], "OnEnable");
  EXPECT_EQ(calls[2], "Start");
}

TEST_F(SceneFixture, DestroyIsDeferredAndRefsReadAbsent) {
  SceneObject* o = scene.CreateObject("o");
  auto* r = o->AddComponent<Recorder>();
  SceneObject* child = scene.CreateObject("child", &o->transform());
  Ref<Recorder> ref(r);
  Ref<SceneObject> childRef(child);
  Ref<Transform> tref(&child->transform());
  scene.Step(0.016f);
  calls.clear();
  scene.Destroy(o);
  EXPECT_TRUE(ref);  // still there until the end of the frame
  scene.Step(0.016f);
  EXPECT_EQ(calls, (std::vector<std::string>{"OnDisable", "OnDestroy"}));  // no Update once marked
  EXPECT_FALSE(ref);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(tref);
  EXPECT_EQ(scene.objectCount(), 0u);
}

// A platform hands back what rides it when it is destroyed: the subtree stops at once, parents
// before children, so a parent's OnDisable runs before its children are marked.
TEST_F(SceneFixture, DestroyStopsTheSubtreeAtOnceTopDown) {
  SceneObject* parent = scene.CreateObject("p");
  SceneObject* child = scene.CreateObject("c", &parent->transform());
  parent->AddComponent<Recorder>()->tag = "p.";
  child->AddComponent<Recorder>()->tag = "c.";
  bool childMarkedAtParentsDisable = true;
  struct Spy : Component {
    SceneObject* child = nullptr;
    bool* marked = nullptr;
    void OnDisable() override { *marked = child->isDestroying(); }
  };
  auto* spy = parent->AddComponent<Spy>();
  spy->child = child;
  spy->marked = &childMarkedAtParentsDisable;
  scene.Step(0.016f);
  calls.clear();
  scene.Destroy(parent);
  EXPECT_EQ(calls, (std::vector<std::string>{"p.OnDisable", "c.OnDisable"}));
  EXPECT_FALSE(childMarkedAtParentsDisable);
  scene.Step(0.016f);
  EXPECT_EQ(calls, (std::vector<std::string>{"p.OnDisable", "c.OnDisable", "c.OnDestroy", "p.OnDestroy"}));
}

// Behind a platform window (a full-screen ad) a frame counts only real time and the frame number,
// and runs only the systems that serve that window; the game then goes on where it stopped.
TEST_F(SceneFixture, ASuspendedSceneRunsNothingOfTheGameUntilResumed) {
  struct CountingSystem : SceneSystem {
    bool serves = false;
    int begins = 0, ends = 0, fixed = 0;
    std::vector<std::string> changes;
    void BeginFrame() override { ++begins; }
    void FixedStep(float) override { ++fixed; }
    void EndFrame() override { ++ends; }
    bool servesWhileSuspended() const override { return serves; }
    void OnSuspend() override { changes.push_back("suspend"); }
    void OnResume() override { changes.push_back("resume"); }
  };
  auto* game = scene.AddSystem(std::make_unique<CountingSystem>());
  auto* window = scene.AddSystem(std::make_unique<CountingSystem>());
  window->serves = true;
  auto* r = scene.CreateObject("o")->AddComponent<Routines>();
  r->StartRoutine(r->Steps());
  scene.CreateObject("a")->AddComponent<Recorder>();
  bool drained = false;
  scene.Step(0.02f);
  calls.clear();

  scene.Suspend();
  scene.Suspend();  // nested: one Resume is not enough
  scene.mainThread().Post([&] { drained = true; });
  const Time before = scene.time();
  for (int i = 0; i < 50; ++i) scene.Step(0.02f);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(drained) << "completions wait for the game";
  EXPECT_EQ(r->log.size(), 2u) << "a second of real time is no second of game time";
  EXPECT_EQ(scene.time().time, before.time);
  EXPECT_EQ(scene.time().fixedTime, before.fixedTime);
  EXPECT_EQ(scene.time().frameCount, before.frameCount + 50);
  EXPECT_NEAR(scene.time().unscaledTime, before.unscaledTime + 1.0, 1e-6);
  EXPECT_EQ(game->begins, 1);
  EXPECT_EQ(game->fixed, 1);
  EXPECT_EQ(window->begins, 51);
  EXPECT_EQ(window->ends, 51);
  scene.Resume();
  scene.Step(0.02f);
  EXPECT_TRUE(calls.empty());
  scene.Resume();
  scene.Step(0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"FixedUpdate", "Update", "LateUpdate"}));
  EXPECT_TRUE(drained);
  for (int i = 0; i < 49; ++i) scene.Step(0.02f);
  EXPECT_EQ(r->log.size(), 2u);
  scene.Step(0.02f);
  EXPECT_EQ(r->log.size(), 3u) << "the game's second ends 50 running frames after it began";
  EXPECT_EQ(game->changes, (std::vector<std::string>{"suspend", "resume"}));
}

// A fixed step of 1e-20 s would need 1.7e18 steps for one frame: a frame runs at most the steps
// of its longest length (1/3 s) at the shortest step the loader accepts (1 ms).
TEST_F(SceneFixture, AFrameRunsAtMostItsCapOfFixedSteps) {
  scene.CreateObject("a")->AddComponent<Recorder>();
  scene.time().fixedDeltaTime = 1e-20f;
  scene.Step(1.0f / 60.0f);
  int n = 0;
  for (auto& c : calls) n += c == "FixedUpdate" ? 1 : 0;
  EXPECT_EQ(n, Scene::kMaxFixedStepsPerFrame);
  EXPECT_EQ(Scene::kMaxFixedStepsPerFrame,
            static_cast<int>(std::ceil(Time().maximumDeltaTime / Scene::kMinFixedDeltaTime)));
}

TEST_F(SceneFixture, KeptObjectsSurviveClear) {
  SceneObject* kept = scene.CreateObject("kept");
  SceneObject* gone = scene.CreateObject("gone");
  Ref<SceneObject> keptRef(kept), goneRef(gone);
  scene.KeepAcrossLoads(kept);
  scene.Clear();
  EXPECT_TRUE(keptRef);
  EXPECT_FALSE(goneRef);
}

TEST(Transform, ReparentingKeepsTheWorldPose) {
  Scene scene;
  SceneObject* a = scene.CreateObject("a");
  SceneObject* b = scene.CreateObject("b");
  a->transform().SetPosition({10, 0, 0});
  a->transform().SetEulerAngles({0, 90, 0});
  a->transform().SetLocalScale({2, 2, 2});
  b->transform().SetPosition({10, 0, 5});
  b->transform().SetParent(&a->transform(), true);
  EXPECT_NEAR(glm::distance(b->transform().position(), vec3(10, 0, 5)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(b->transform().lossyScale(), vec3(1, 1, 1)), 0.0f, 1e-5f);
  // Its local position is in the parent's turned, scaled frame: 5 forward in the world is 2.5
  // to the parent's left.
  EXPECT_NEAR(glm::distance(b->transform().localPosition(), vec3(-2.5f, 0, 0)), 0.0f, 1e-5f);
  a->transform().SetPosition({0, 0, 0});
  EXPECT_NEAR(glm::distance(b->transform().position(), vec3(0, 0, 5)), 0.0f, 1e-5f);
  // Without keeping the world pose the local values stay.
  SceneObject* c = scene.CreateObject("c");
  c->transform().SetLocalPosition({1, 0, 0});
  c->transform().SetParent(&a->transform(), false);
  EXPECT_EQ(c->transform().localPosition(), vec3(1, 0, 0));
  EXPECT_EQ(a->transform().Find("c"), &c->transform());
  // No cycles.
  a->transform().SetParent(&c->transform());
  EXPECT_EQ(a->transform().parent(), nullptr);
}

TEST(Transform, VersionGrowsWhenAnAncestorMoves) {
  Scene scene;
  SceneObject* a = scene.CreateObject("a");
  SceneObject* b = scene.CreateObject("b", &a->transform());
  const auto v = b->transform().version();
  a->transform().SetPosition({1, 0, 0});
  EXPECT_GT(b->transform().version(), v);
}

TEST(Transform, WorldPoseReadAgainFollowsEveryChangeOnTheChain) {
  Scene scene;
  SceneObject* root = scene.CreateObject("root");
  SceneObject* mid = scene.CreateObject("mid", &root->transform());
  SceneObject* leaf = scene.CreateObject("leaf", &mid->transform());
  SceneObject* other = scene.CreateObject("other");
  leaf->transform().SetLocalPosition({0, 0, 1});
  other->transform().SetPositionAndRotation({5, 0, 0}, math::FromEuler({0, 90, 0}));
  Transform& t = leaf->transform();
  auto expectFresh = [&](const char* after) {
    SCOPED_TRACE(after);
    const quat r = t.rotation();
    const vec3 p = t.position();
    const vec3 e = t.eulerAngles();
    // The world pose as computed from scratch along the chain.
    quat fresh = t.localRotation();
    vec3 at = t.localPosition();
    for (const Transform* a = t.parent(); a; a = a->parent()) {
      fresh = glm::normalize(a->localRotation() * fresh);
      at = a->localPosition() + a->localRotation() * (a->localScale() * at);
    }
    EXPECT_NEAR(glm::dot(r, fresh), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(p, at), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(e, math::ToEuler(fresh)), 0.0f, 1e-3f);
  };
  expectFresh("start");
  root->transform().SetLocalRotation(math::FromEuler({0, 30, 0}));
  expectFresh("the root turned");
  mid->transform().SetLocalPosition({2, 0, 0});
  expectFresh("the middle moved");
  mid->transform().SetLocalRotation(mid->transform().localRotation());
  expectFresh("the middle set to what it had");
  mid->transform().SetParent(&other->transform(), false);
  expectFresh("the middle moved to another parent");
  root->transform().SetLocalRotation(math::FromEuler({0, -60, 0}));
  expectFresh("the old root turned");
  other->transform().SetLocalPosition({0, 3, 0});
  expectFresh("the new root moved");
}


TEST(Routine, WaitsForFramesSecondsAndConditions) {
  Scene scene;
  auto* r = scene.CreateObject("o")->AddComponent<Routines>();
  r->StartRoutine(r->Steps());
  EXPECT_EQ(r->log, (std::vector<std::string>{"begin"}));  // runs at once to its first wait
  scene.Step(0.1f);
  EXPECT_EQ(r->log.size(), 2u);
  for (int i = 0; i < 9; ++i) scene.Step(0.1f);
  EXPECT_EQ(r->log.size(), 2u);  // 0.9 s of the second so far
  scene.Step(0.1f);
  scene.Step(0.1f);
  EXPECT_EQ(r->log.size(), 3u);
  scene.Step(0.1f);
  EXPECT_EQ(r->log.size(), 3u);
  r->flag = true;
  scene.Step(0.1f);
  EXPECT_EQ(r->log.back(), "flag");
  EXPECT_EQ(scene.runningRoutineCount(), 0);
}

TEST(Routine, StopsByHandleAndWithItsObject) {
  Scene scene;
  SceneObject* o = scene.CreateObject("o");
  auto* r = o->AddComponent<Routines>();
  RoutineHandle h = r->StartRoutine(r->Steps());
  r->StopRoutine(h);
  scene.Step(0.1f);
  EXPECT_EQ(r->log.size(), 1u);

  r->StartRoutine(r->Steps());
  o->SetActive(false);  // hiding ends it
  o->SetActive(true);
  scene.Step(0.1f);
  EXPECT_EQ(r->log.size(), 2u);  // the second routine's "begin" only
  r->StartRoutine(r->Steps());
  scene.Destroy(o);
  scene.Step(0.1f);
  EXPECT_EQ(scene.runningRoutineCount(), 0);
}

namespace {
struct LoopedWaits : Component {
  bool ready = false;
  int passes = 0;
  Routine Loop() {
    std::string label = "a string long enough to live on the heap, not in the small buffer";
    for (int i = 0; i < 3; ++i) {
      co_await WaitUntil{[this, &label] { return ready && !label.empty(); }};
      ++passes;
      co_await NextFrame{};
    }
  }
};
}  // namespace

// A condition inside a loop, with a routine-local captured by reference: the shape that GCC 12
// double-destroys when the capture owns memory (run under the asan preset to see it).
TEST(Routine, ConditionsInALoopResumeEachPass) {
  Scene scene;
  auto* r = scene.CreateObject("o")->AddComponent<LoopedWaits>();
  r->StartRoutine(r->Loop());
  scene.Step(0.1f);
  EXPECT_EQ(r->passes, 0);
  r->ready = true;
  for (int i = 0; i < 8; ++i) scene.Step(0.1f);
  EXPECT_EQ(r->passes, 3);
  EXPECT_EQ(scene.runningRoutineCount(), 0);
}

namespace {
struct Listener {
  int a = 0, b = 0;
  void A() { ++a; }
  void B() { ++b; }
};
}  // namespace

TEST(Event, SubscriptionOrderDuplicatesAndMostRecentRemoval) {
  Event e;
  e.Raise();  // nothing subscribed: nothing happens
  Listener l;
  std::vector<int> order;
  e.Subscribe(&l, &Listener::A);
  e.Subscribe(&order, [&] { order.push_back(1); });
  e.Subscribe(&l, &Listener::A);
  e.Raise();
  EXPECT_EQ(l.a, 2);
  e.Unsubscribe(&l, &Listener::A);
  e.Unsubscribe(&l, &Listener::B);  // never subscribed: no effect
  e.Raise();
  EXPECT_EQ(l.a, 3);
  EXPECT_EQ(e.SubscriberCount(), 2);
  // Unsubscribing during a raise takes effect at the next raise.
  Event f;
  f.Subscribe(&l, &Listener::B);
  f.Subscribe(&f, [&] { f.Unsubscribe(&l, &Listener::B); });
  f.Subscribe(&l, &Listener::B);
  f.Raise();
  EXPECT_EQ(l.b, 2);
  f.Raise();
  EXPECT_EQ(l.b, 3);
}

namespace {
int g_heard = 0;
struct Hearer : Component {
  void Hear() { ++g_heard; }
};
}  // namespace

// A component subscriber is held weakly: once destroyed it is not called again, also not by a
// raise under way whose earlier handler destroyed it.
TEST(Event, ADestroyedComponentIsNeverCalledAgain) {
  Scene scene;
  auto* kept = scene.CreateObject("kept")->AddComponent<Hearer>();
  SceneObject* goneObject = scene.CreateObject("gone");
  auto* gone = goneObject->AddComponent<Hearer>();
  Event event;
  event.Subscribe(gone, &Hearer::Hear);
  event.Subscribe(kept, &Hearer::Hear);
  event.Subscribe(gone, &Hearer::Hear);
  EXPECT_EQ(event.SubscriberCount(), 3);
  g_heard = 0;
  event.Raise();
  EXPECT_EQ(g_heard, 3);

  scene.Destroy(goneObject);
  scene.Step(0.02f);
  g_heard = 0;
  event.Raise();
  EXPECT_EQ(g_heard, 1);
  EXPECT_EQ(event.SubscriberCount(), 1);

  // Destroyed by an earlier handler of the same raise (here the whole scene goes).
  auto scene2 = std::make_unique<Scene>();
  auto* victim = scene2->CreateObject("v")->AddComponent<Hearer>();
  Event second;
  second.Subscribe(&second, [&scene2] { scene2.reset(); });
  second.Subscribe(victim, &Hearer::Hear);
  g_heard = 0;
  second.Raise();
  EXPECT_EQ(g_heard, 0);
}

