/*
 * Checks the object model that the rest of the engine runs on: the order of component callbacks in
 * a frame, fixed steps, hiding, deferred destruction, transforms, routines and events. The
 * callback tests share one pattern: Recorder components append their calls to a list through
 * g_calls, the test steps the scene by a chosen time, and the whole list is compared, so an extra
 * call fails as surely as a missing one. The transform, routine and event tests build what they
 * need locally and read the state directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Scene.h"

using namespace sky;

namespace {

// Components are created by the scene and cannot be handed the list before Awake runs, so they
// reach it through this global. The fixture sets it for the length of one test.
std::vector<std::string>* g_calls = nullptr;

// Overrides every callback, and so is also the component that uses all the frame callbacks.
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
  // The check for null matters at the end: the fixture's scene is destroyed after TearDown has
  // cleared g_calls, and callbacks delivered then are dropped.
  void Note(const char* what) {
    if (g_calls) g_calls->push_back(tag + what);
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
  // A fixed step as long as the frame gives exactly one FixedUpdate in this step.
  scene.time().fixedDeltaTime = 0.02f;
  scene.Step(0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

namespace {
// Each overrides a different part of the frame; the inherited override still counts.
struct OnlyFixed : Component {
  std::string tag;
  // No check for null here, unlike Recorder: these components may only run while the fixture has
  // set g_calls.
  void FixedUpdate() override { g_calls->push_back(tag + "FixedUpdate"); }
};
struct OnlyLate : Component {
  std::string tag;
  void LateUpdate() override { g_calls->push_back(tag + "LateUpdate"); }
};
// Overrides nothing itself; its LateUpdate must be found through the base class.
struct InheritsLate : OnlyLate {};
struct NoFrameWork : Component {};
}  // namespace

TEST_F(SceneFixture, EachFrameCallbackReachesTheComponentsThatOverrideItInCreationOrder) {
  // Which callbacks a type overrides is known at compile time, so a wrong answer here stops the
  // build and not just the test.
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
  // The pointer handed over has lost the knowledge of which callbacks are overridden, so the
  // component reports all of them. The extra calls reach empty base versions and leave no entry.
  EXPECT_EQ(o->AddComponent(std::move(loose))->frameCallbacks(), kAllFrameCallbacks);
  SceneObject* doomed = scene.CreateObject("doomed");
  doomed->AddComponent<OnlyLate>()->tag = "e.";
  scene.time().fixedDeltaTime = 0.02f;
  scene.Step(0.02f);  // Start
  // Drops the calls of the first frame, among them the Recorder's Awake, OnEnable and Start, so
  // that only plain frames are compared.
  calls.clear();
  scene.Step(0.02f);
  scene.Destroy(doomed);  // no callbacks from now on
  scene.Step(0.02f);
  // Calls are grouped by callback first and by creation order within each group: all FixedUpdates,
  // then Update, then the LateUpdates.
  const std::vector<std::string> frame = {"b.FixedUpdate", "c.FixedUpdate", "c.Update", "a.LateUpdate", "c.LateUpdate",
                                          "d.LateUpdate"};
  std::vector<std::string> expected = frame;
  // The doomed object was created last, so its call closes the first frame. It is missing from the
  // second, although the object is only removed at the end of that frame.
  expected.push_back("e.LateUpdate");
  expected.insert(expected.end(), frame.begin(), frame.end());
  EXPECT_EQ(calls, expected);
}

TEST_F(SceneFixture, FixedStepsAccumulateAndAreCapped) {
  auto* r = scene.CreateObject("a")->AddComponent<Recorder>();
  (void)r;
  // Counts the fixed steps since the last call and empties the list, so each check sees only its
  // own Step. The tag is empty here, so the entries are the bare callback names.
  auto fixedCount = [&] {
    int n = 0;
    for (auto& c : calls) n += c == "FixedUpdate" ? 1 : 0;
    calls.clear();
    return n;
  };
  // Half of a fixed step of 0.02 s: the time is carried over, and the next 0.01 completes it.
  scene.Step(0.01f);
  EXPECT_EQ(fixedCount(), 0);
  scene.Step(0.01f);
  EXPECT_EQ(fixedCount(), 1);
  scene.Step(5.0f);  // a long hitch: at most 1/3 s of fixed steps
  // One third of a second holds 16 whole steps of 0.02 s (0.32 s); the other seconds of the hitch
  // are not caught up.
  EXPECT_EQ(fixedCount(), 16);
  // Game time stands still, so no fixed time builds up however long the frame is.
  scene.time().timeScale = 0.0f;
  scene.Step(0.1f);
  EXPECT_EQ(fixedCount(), 0);
  EXPECT_FLOAT_EQ(scene.time().deltaTime, 0.0f);
}

TEST_F(SceneFixture, TwoSecondsAtSixtyFramesGiveOneHundredFixedSteps) {
  scene.CreateObject("a")->AddComponent<Recorder>();
  // Two seconds divided by 0.02 are 100 steps. A frame is no whole number of fixed steps, so the
  // remainder has to be carried over without rounding losing or adding one.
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
  // The child is hidden through its parent, while its own flag stays set; that flag is what lets
  // it come back with the parent.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  scene.Step(0.016f);
  // A single OnDisable and no Update: the step adds nothing while the object is hidden.
  EXPECT_EQ(calls, (std::vector<std::string>{"OnDisable"}));
  calls.clear();
  parent->SetActive(true);
  // No step in between: OnEnable is delivered inside SetActive. Awake and Start do not run a
  // second time.
  EXPECT_EQ(calls, (std::vector<std::string>{"OnEnable"}));
}

TEST_F(SceneFixture, ComponentOnHiddenObjectAwakesWhenShown) {
  SceneObject* o = scene.CreateObject("o");
  o->SetActive(false);
  o->AddComponent<Recorder>();
  scene.Step(0.016f);
  // Not even Awake runs on a hidden object, so a component must not count on it having happened
  // right after AddComponent.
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
  // Refs to an object, a component and a transform must all notice the removal, including those to
  // a child that was never destroyed by name.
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
  // The child went with its parent.
  EXPECT_EQ(scene.objectCount(), 0u);
}

TEST_F(SceneFixture, KeptObjectsSurviveClear) {
  SceneObject* kept = scene.CreateObject("kept");
  SceneObject* gone = scene.CreateObject("gone");
  Ref<SceneObject> keptRef(kept), goneRef(gone);
  scene.KeepAcrossLoads(kept);
  // Takes effect at once, with no step, unlike Destroy.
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
  // With true the world pose is kept: the local values are worked out anew from the parent's
  // position, turn and scale. The local scale becomes 0.5 so that the world scale stays 1 under a
  // parent scaled by 2.
  b->transform().SetParent(&a->transform(), true);
  EXPECT_NEAR(glm::distance(b->transform().position(), vec3(10, 0, 5)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(b->transform().lossyScale(), vec3(1, 1, 1)), 0.0f, 1e-5f);
  // Its local position is in the parent's turned, scaled frame: 5 forward in the world is 2.5
  // to the parent's left.
  EXPECT_NEAR(glm::distance(b->transform().localPosition(), vec3(-2.5f, 0, 0)), 0.0f, 1e-5f);
  // The parent moves by -10 along x and the child moves with it, from (10, 0, 5) to (0, 0, 5).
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
  // The version is read from the child but must grow when only the parent is written, so that a
  // value cached from the child's world pose can be seen to be stale.
  const auto v = b->transform().version();
  a->transform().SetPosition({1, 0, 0});
  EXPECT_GT(b->transform().version(), v);
}

namespace {
struct Routines : Component {
  std::vector<std::string> log;
  bool flag = false;
  // Each log entry after the first shows that one more wait has ended, so the length of the log
  // tells where the routine stands.
  Routine Steps() {
    log.push_back("begin");
    co_await NextFrame{};
    log.push_back("frame");
    co_await WaitSeconds{1.0f};
    log.push_back("second");
    // The condition reads the component through this, and so needs the component to live as long
    // as the wait.
    co_await WaitUntil{[this] { return flag; }};
    log.push_back("flag");
  }
};
}  // namespace

TEST(Routine, WaitsForFramesSecondsAndConditions) {
  Scene scene;
  auto* r = scene.CreateObject("o")->AddComponent<Routines>();
  r->StartRoutine(r->Steps());
  EXPECT_EQ(r->log, (std::vector<std::string>{"begin"}));  // runs at once to its first wait
  // Ends the NextFrame wait and begins the wait of one second, so the time of this step does not
  // count towards it.
  scene.Step(0.1f);
  EXPECT_EQ(r->log.size(), 2u);
  for (int i = 0; i < 9; ++i) scene.Step(0.1f);
  EXPECT_EQ(r->log.size(), 2u);  // 0.9 s of the second so far
  // Two steps take the wait to 1.1 s, clear of any rounding in the sum of ten 0.1f.
  scene.Step(0.1f);
  scene.Step(0.1f);
  EXPECT_EQ(r->log.size(), 3u);
  scene.Step(0.1f);
  // With the flag still false the routine stays at its condition, whatever time passes.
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
  // Only "begin", which ran inside StartRoutine; the stopped routine never reaches its next line.
  EXPECT_EQ(r->log.size(), 1u);

  r->StartRoutine(r->Steps());
  o->SetActive(false);  // hiding ends it
  // Showing the object again does not revive the routine that hiding ended.
  o->SetActive(true);
  scene.Step(0.1f);
  EXPECT_EQ(r->log.size(), 2u);  // the second routine's "begin" only
  r->StartRoutine(r->Steps());
  // A routine is under way on this object, and it must end together with its owner.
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
      // label lives in the routine's own frame, which outlasts each wait, so the reference in the
      // condition stays good while the routine is suspended.
      co_await WaitUntil{[this, &label] { return ready && !label.empty(); }};
      ++passes;
      // Without this wait a condition that is already true could let all the passes run in one
      // frame.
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
// Two counters, so that calls to A and B can be told apart.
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
  // The same listener and method a second time is kept as a second subscription: one Raise calls A
  // twice.
  e.Subscribe(&l, &Listener::A);
  e.Raise();
  EXPECT_EQ(l.a, 2);
  // Takes away one of the two subscriptions, not both, so the next Raise adds 1 to reach 3. The
  // count of 2 below is the remaining A and the lambda.
  e.Unsubscribe(&l, &Listener::A);
  e.Unsubscribe(&l, &Listener::B);  // never subscribed: no effect
  e.Raise();
  EXPECT_EQ(l.a, 3);
  EXPECT_EQ(e.SubscriberCount(), 2);
  // Unsubscribing during a raise takes effect at the next raise.
  Event f;
  f.Subscribe(&l, &Listener::B);
  // Sits between the two B subscriptions and removes one while the raise is under way. That raise
  // still calls both (b is 2); the next one calls only the one left (b is 3).
  f.Subscribe(&f, [&] { f.Unsubscribe(&l, &Listener::B); });
  f.Subscribe(&l, &Listener::B);
  f.Raise();
  EXPECT_EQ(l.b, 2);
  f.Raise();
  EXPECT_EQ(l.b, 3);
}
