/*
 * Checks the Windows task executor: a main queue served through window messages on the creating
 * thread, a background queue with concurrent workers, and serial queues that run one task at a
 * time. Tests schedule small tasks that record where and when they ran, then either pump messages
 * or call a wait, which dispatches main-queue messages itself. Calls that could block for good run
 * under a Watchdog that ends the program. A recording assertion handler is installed around each
 * test, and reports that a test does not collect make it fail. Queues made by makeSerialQueue have
 * to be released before their executor is destroyed.
 */
#include "vstgui/lib/platform/win32/win32taskexecutor.h"
#include "vstgui/lib/vstguidebug.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using VSTGUI::Win32TaskExecutor;
namespace Tasks = VSTGUI::Tasks;

// Compared as text with the file name in each report, so it must match the path as the executor's
// source reports it.
constexpr const char* kSourceFile = "src/vstgui_port/win32taskexecutor_std.cpp";
const std::wstring kClassPrefix = L"VSTGUI Tasks MessageWindow ";

HINSTANCE moduleInstance ()
{
	// Null asks for the handle of the running program. Executors and class lookups use the same
	// handle, since window classes are registered per module.
	return GetModuleHandleW (nullptr);
}

//------------------------------------------------------------------------
// Assertion handler that records what it is given.
struct Report
{
	// Copies of the handler's arguments, so a report can be read after the call that made it has
	// returned.
	std::string file, line, condition, message;
};

// Guards the reports, because a check can also fail on another thread, as it does when a wait is
// called off the creating thread.
std::mutex reportsMutex;
std::vector<Report> reports;

void recordReport (const char* file, const char* line, const char* condition, const char* message)
{
	std::lock_guard<std::mutex> lock (reportsMutex);
	// A null argument becomes an empty string, as building a std::string from null is undefined.
	reports.push_back ({file ? file : "", line ? line : "", condition ? condition : "",
						message ? message : ""});
}

void throwingReport (const char*, const char*, const char* condition, const char*)
{
	throw std::runtime_error (condition ? condition : "");
}

std::vector<Report> takeReports ()
{
	std::lock_guard<std::mutex> lock (reportsMutex);
	// Hands over the reports and empties the list under one lock, so a report is returned once and
	// none is lost in between.
	return std::exchange (reports, {});
}

//------------------------------------------------------------------------
// Ends the test program if a wait does not return in time.
class Watchdog
{
public:
	// Starts a thread that sleeps until the destructor sets done or the limit passes. It is meant
	// to stand in the scope of the call it guards.
	explicit Watchdog (const char* what, std::chrono::seconds limit = 20s)
	: thread ([this, what, limit] {
		std::unique_lock<std::mutex> lock (mutex);
		// With a predicate the wait ignores spurious wake-ups and returns false only if done is
		// still unset when the limit has passed.
		if (!condition.wait_for (lock, limit, [this] { return done; }))
		{
			std::fprintf (stderr, "hung: %s\n", what);
			std::fflush (stderr);
			// Leaves without running destructors or exit handlers, which could block on the very
			// wait that hangs. The flush above is needed because _Exit may drop buffered output.
			std::_Exit (3);
		}
	})
	{
	}
	~Watchdog ()
	{
		{
			// Set under the lock, so the change cannot fall between the thread's test of done and
			// its sleep, where the notification would be missed.
			std::lock_guard<std::mutex> lock (mutex);
			done = true;
		}
		condition.notify_all ();
		// The thread uses the members, so it has to end before they are destroyed.
		thread.join ();
	}

private:
	std::mutex mutex;
	std::condition_variable condition;
	bool done {false};
	// Declared last: members are constructed in this order, and the thread may use the mutex,
	// condition and flag as soon as it starts.
	std::thread thread;
};

//------------------------------------------------------------------------
// Pumps this thread's messages as a host's message loop does.
bool pumpUntil (const std::function<bool ()>& done, std::chrono::milliseconds limit = 5000ms)
{
	// The condition is tested before each message, so one that already holds returns true without
	// dispatching. At most one message is handled per round, and the thread sleeps only when none
	// is waiting.
	const auto end = std::chrono::steady_clock::now () + limit;
	while (!done ())
	{
		if (std::chrono::steady_clock::now () > end)
			return false;
		MSG msg;
		if (PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE))
		{
			TranslateMessage (&msg);
			DispatchMessageW (&msg);
		}
		else
			std::this_thread::sleep_for (1ms);
	}
	return true;
}

void pumpFor (std::chrono::milliseconds duration)
{
	// The condition never holds, so this runs until the time is up, and the false it returns means
	// nothing here.
	pumpUntil ([] { return false; }, duration);
}

// Polls without dispatching messages. It suits flags set by other threads; a main-queue task
// awaited this way on the main thread would not get to run.
bool waitFor (const std::atomic<bool>& flag, std::chrono::milliseconds limit = 5000ms)
{
	const auto end = std::chrono::steady_clock::now () + limit;
	while (!flag.load ())
	{
		if (std::chrono::steady_clock::now () > end)
			return false;
		std::this_thread::sleep_for (1ms);
	}
	return true;
}

// Message-only windows of task executors, with their class names.
std::vector<std::pair<HWND, std::wstring>> taskWindows ()
{
	std::vector<std::pair<HWND, std::wstring>> found;
	HWND window = nullptr;
	// Passing the last window found continues the search behind it, and HWND_MESSAGE limits it to
	// message-only windows. The loop ends when no further window is found.
	while ((window = FindWindowExW (HWND_MESSAGE, window, nullptr, nullptr)) != nullptr)
	{
		// other processes on the desktop (tests run in parallel) have executors too
		DWORD process = 0;
		GetWindowThreadProcessId (window, &process);
		if (process != GetCurrentProcessId ())
			continue;
		wchar_t name[256];
		int length = GetClassNameW (window, name, 256);
		// A failed call gives length 0 and so an empty name, which cannot match the prefix.
		std::wstring className (name, length > 0 ? length : 0);
		if (className.compare (0, kClassPrefix.size (), kClassPrefix) == 0)
			found.emplace_back (window, className);
	}
	return found;
}

std::vector<std::pair<HWND, std::wstring>> newTaskWindows (
	const std::vector<std::pair<HWND, std::wstring>>& before)
{
	// Keeps only the windows missing from the earlier list, so executors left from elsewhere in
	// this process do not count as created by the test.
	auto now = taskWindows ();
	now.erase (std::remove_if (now.begin (), now.end (),
							   [&] (const auto& w) {
								   return std::find (before.begin (), before.end (), w) !=
										  before.end ();
							   }),
			   now.end ());
	return now;
}

bool classRegistered (const std::wstring& name)
{
	WNDCLASSEXW info {};
	// The structure's size must be set before the call, which uses it to check the version.
	info.cbSize = sizeof (info);
	return GetClassInfoExW (moduleInstance (), name.c_str (), &info) != 0;
}

//------------------------------------------------------------------------
class TaskExecutorTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		// Emptied first, so that reports from before this test are not charged to it.
		takeReports ();
		VSTGUI::setAssertionHandler (recordReport);
	}
	void TearDown () override
	{
		// The handler is removed first, then reports still held become failures. A test that
		// provokes a report must therefore collect it with takeReports itself.
		VSTGUI::setAssertionHandler (nullptr);
		for (const auto& r : takeReports ())
			ADD_FAILURE () << "unexpected assertion report: line " << r.line << " " << r.condition;
	}
};

enum class QueueKind
{
	Main,
	Background,
	Serial
};

const char* kindName (QueueKind kind)
{
	switch (kind)
	{
		case QueueKind::Main: return "main";
		case QueueKind::Background: return "background";
		case QueueKind::Serial: return "serial";
	}
	return "?";
}

Tasks::Queue queueOf (const Win32TaskExecutor& executor, QueueKind kind)
{
	switch (kind)
	{
		case QueueKind::Main: return executor.getMainQueue ();
		case QueueKind::Background: return executor.getBackgroundQueue ();
		// Makes a new queue with each call, so the caller has to release it; the other two kinds
		// must not be released.
		case QueueKind::Serial: return executor.makeSerialQueue ("kind");
	}
	return Tasks::InvalidQueue;
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, MainQueueTasksRunInOrderOnTheCreatingThreadWhilePumping)
{
	Win32TaskExecutor executor (moduleInstance ());
	const auto mainThread = std::this_thread::get_id ();

	std::mutex mutex;
	std::vector<int> order;
	std::vector<std::thread::id> threads;
	// The index is captured by value because recordTask's parameter is gone by the time the task
	// runs.
	auto recordTask = [&] (int index) {
		return [&, index] {
			std::lock_guard<std::mutex> lock (mutex);
			order.push_back (index);
			threads.push_back (std::this_thread::get_id ());
		};
	};
	auto ranCount = [&] {
		std::lock_guard<std::mutex> lock (mutex);
		return order.size ();
	};

	executor.schedule (executor.getMainQueue (), recordTask (0));
	// Joined before any pumping, so the order is settled: 0 from this thread, then 1 and 2 from
	// the other.
	std::thread ([&] {
		executor.schedule (executor.getMainQueue (), recordTask (1));
		executor.schedule (executor.getMainQueue (), recordTask (2));
	}).join ();

	// Gives a wrongly started task time to show itself; nothing dispatches messages during the
	// sleep.
	std::this_thread::sleep_for (20ms);
	EXPECT_EQ (ranCount (), 0u) << "main-queue tasks must wait for message dispatch";

	ASSERT_TRUE (pumpUntil ([&] { return ranCount () == 3; }));
	EXPECT_EQ (order, (std::vector<int> {0, 1, 2}));
	for (auto id : threads)
		EXPECT_EQ (id, mainThread);

	bool ran = false;
	executor.schedule (executor.getMainQueue (), [&] { ran = true; });
	// No pumping is needed here, as the wait on the main queue dispatches its tasks on this
	// thread. That is also why a plain bool is enough.
	executor.waitAllTasksExecuted (executor.getMainQueue ());
	EXPECT_TRUE (ran);
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, BackgroundTasksRunConcurrentlyOnWorkersAndMayFeedTheMainQueue)
{
	Win32TaskExecutor executor (moduleInstance ());
	const auto mainThread = std::this_thread::get_id ();

	// Each task waits for the other: only separate threads get both through.
	std::atomic<int> arrived {0};
	std::atomic<int> metPartner {0};
	std::atomic<bool> ranOffMain {true};
	std::atomic<bool> mainTaskRan {false};
	std::thread::id mainTaskThread;
	for (int i = 0; i < 2; ++i)
	{
		executor.schedule (executor.getBackgroundQueue (), [&] {
			if (std::this_thread::get_id () == mainThread)
				ranOffMain = false;
			++arrived;
			const auto end = std::chrono::steady_clock::now () + 5s;
			// Limited to 5 seconds so that a single worker fails the test instead of hanging it:
			// the first task would give up alone, the second would then see 2 arrivals, and
			// metPartner would be 1 and not 2.
			while (arrived.load () < 2 && std::chrono::steady_clock::now () < end)
				std::this_thread::sleep_for (1ms);
			if (arrived.load () == 2)
				++metPartner;
			executor.schedule (executor.getMainQueue (), [&] {
				mainTaskThread = std::this_thread::get_id ();
				mainTaskRan = true;
			});
		});
	}
	{
		Watchdog watchdog ("waitAllTasksExecuted with background tasks");
		// Waits for all queues, so it must also cover the main-queue tasks that the workers add
		// while it is waiting.
		executor.waitAllTasksExecuted ();
	}
	EXPECT_EQ (metPartner.load (), 2);
	EXPECT_TRUE (ranOffMain.load ());
	EXPECT_TRUE (mainTaskRan.load ());
	EXPECT_EQ (mainTaskThread, mainThread);
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, DestructionWaitsForBackgroundTasksAndServesTheMainQueueMeanwhile)
{
	std::atomic<bool> started {false};
	std::atomic<bool> mainTaskRan {false};
	std::atomic<bool> finished {false};
	{
		// Declared before the executor and so destroyed after it, which keeps the watchdog running
		// throughout the executor's destructor.
		Watchdog watchdog ("executor destruction with a background task");
		Win32TaskExecutor executor (moduleInstance ());
		executor.schedule (executor.getBackgroundQueue (), [&] {
			started = true;
			std::this_thread::sleep_for (50ms);
			// Needs the destructor to dispatch the main queue's messages.
			executor.schedule (executor.getMainQueue (), [&] { mainTaskRan = true; });
			// If the destructor only waited and dispatched nothing, this would time out after 2
			// seconds and finished would stay false.
			if (waitFor (mainTaskRan, 2000ms))
				finished = true;
		});
		// Makes sure the task is already running when the scope ends and destruction begins.
		ASSERT_TRUE (waitFor (started));
	}
	EXPECT_TRUE (mainTaskRan.load ());
	EXPECT_TRUE (finished.load ());
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, SerialQueueRunsInOrderOnOneWorkerAndRestartsAWorkerLater)
{
	Win32TaskExecutor executor (moduleInstance ());
	auto queue = executor.makeSerialQueue ("ordered");

	struct Run
	{
		int index;
		DWORD thread;
		int tasksOnThread;
		HANDLE threadHandle;
	};
	std::mutex mutex;
	std::vector<Run> runs;
	std::atomic<int> active {0};
	std::atomic<int> maxActive {0};
	std::atomic<bool> gate {false};
	auto task = [&] (int index) {
		return [&, index] {
			// One counter for each thread, starting at 0. It tells a new worker from an old one,
			// which the thread id cannot do, since Windows may give the id of an ended thread to a
			// new one.
			thread_local int tasksOnThisThread = 0;
			int now = ++active;
			int seen = maxActive.load ();
			// Raises the maximum to now unless another thread has stored a higher one; a failed
			// exchange reloads seen and the test is repeated.
			while (now > seen && !maxActive.compare_exchange_weak (seen, now))
			{
			}
			if (index == 0)
				waitFor (gate); // the others queue up behind the first
			std::this_thread::sleep_for (2ms);
			--active;
			std::lock_guard<std::mutex> lock (mutex);
			// The handle is opened by the running task itself, so the test can later wait for
			// exactly this thread to end. It has to be closed again below.
			runs.push_back ({index, GetCurrentThreadId (), ++tasksOnThisThread,
							 OpenThread (SYNCHRONIZE, FALSE, GetCurrentThreadId ())});
		};
	};

	for (int i = 0; i < 3; ++i)
		executor.schedule (queue, task (i));
	// Opened only after all three are scheduled, so one worker finds them queued and should count
	// 1, 2, 3.
	gate = true;
	executor.waitAllTasksExecuted (queue);

	ASSERT_EQ (runs.size (), 3u);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ (runs[i].index, i);
		EXPECT_EQ (runs[i].thread, runs[0].thread) << "one worker drains the queue";
		EXPECT_EQ (runs[i].tasksOnThread, i + 1);
		EXPECT_NE (runs[i].thread, GetCurrentThreadId ());
	}
	EXPECT_EQ (maxActive.load (), 1);

	// Once the worker has ended, the next task starts a fresh one.
	ASSERT_NE (runs[2].threadHandle, nullptr);
	// The wait for the queue ends with its tasks, not with the worker thread, so the thread is
	// awaited separately before the fourth task is scheduled.
	ASSERT_EQ (WaitForSingleObject (runs[2].threadHandle, 5000), WAIT_OBJECT_0);
	executor.schedule (queue, task (3));
	executor.waitAllTasksExecuted (queue);
	ASSERT_EQ (runs.size (), 4u);
	EXPECT_EQ (runs[3].index, 3);
	EXPECT_EQ (runs[3].tasksOnThread, 1) << "a new worker thread runs the fourth task";

	for (auto& run : runs)
		if (run.threadHandle)
			CloseHandle (run.threadHandle);
	executor.releaseSerialQueue (queue);
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, SerialQueueKeepsEachProducersOrderUnderConcurrentScheduling)
{
	// Four threads schedule 100 tasks each into one serial queue. Tasks of different producers may
	// mix in any way, but each producer's own must keep their order and no two may overlap.
	Win32TaskExecutor executor (moduleInstance ());
	auto queue = executor.makeSerialQueue (nullptr);

	constexpr int kProducers = 4;
	constexpr int kTasksEach = 100;
	std::mutex mutex;
	std::vector<std::pair<int, int>> runs;
	std::atomic<int> active {0};
	std::atomic<bool> overlapped {false};

	std::vector<std::thread> producers;
	for (int p = 0; p < kProducers; ++p)
	{
		producers.emplace_back ([&, p] {
			for (int n = 0; n < kTasksEach; ++n)
			{
				executor.schedule (queue, [&, p, n] {
					// A second task inside this section would raise the count to 2.
					if (++active != 1)
						overlapped = true;
					{
						std::lock_guard<std::mutex> lock (mutex);
						runs.emplace_back (p, n);
					}
					--active;
				});
				if (n % 10 == 0)
					std::this_thread::sleep_for (1ms); // lets the worker end and restart
			}
		});
	}
	for (auto& producer : producers)
		producer.join ();
	{
		Watchdog watchdog ("serial queue under concurrent scheduling");
		executor.waitAllTasksExecuted (queue);
	}

	ASSERT_EQ (runs.size (), static_cast<size_t> (kProducers * kTasksEach));
	EXPECT_FALSE (overlapped.load ());
	std::vector<int> next (kProducers, 0);
	for (auto [producer, n] : runs)
	{
		EXPECT_EQ (n, next[producer]) << "producer " << producer;
		// Continues from the number actually seen, so a single gap is not reported again for every
		// later task.
		next[producer] = n + 1;
	}
	executor.releaseSerialQueue (queue);
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, QueueIdentifiersAreFixedAndSerialOnesNeverReused)
{
	// Identifiers count upward from 2 after the fixed 0 and 1. Releasing 2 does not free its
	// number: the next queue gets 4, and after 3 and 4 are released the next gets 5. An old
	// identifier therefore cannot reach a newer queue.
	Win32TaskExecutor executor (moduleInstance ());
	EXPECT_EQ (executor.getMainQueue ().identifier, 0u);
	EXPECT_EQ (executor.getBackgroundQueue ().identifier, 1u);

	auto first = executor.makeSerialQueue ("first");
	auto second = executor.makeSerialQueue (nullptr);
	EXPECT_EQ (first.identifier, 2u);
	EXPECT_EQ (second.identifier, 3u);

	executor.releaseSerialQueue (first);
	auto third = executor.makeSerialQueue ("third");
	EXPECT_EQ (third.identifier, 4u);

	executor.releaseSerialQueue (second);
	executor.releaseSerialQueue (third);
	EXPECT_EQ (executor.makeSerialQueue ("fourth").identifier, 5u);
	// A queue is known by its number alone, so one built by hand from 5 releases the fourth queue.
	executor.releaseSerialQueue (Tasks::Queue {5});
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, QueuesThatDoNotExistNeverRunTasksAndDoNotBlock)
{
	Win32TaskExecutor executor (moduleInstance ());
	auto released = executor.makeSerialQueue ("released");
	executor.releaseSerialQueue (released);

	// A number never handed out, the invalid value and a queue already released must all be
	// treated alike: the task is dropped and waiting or releasing returns.
	const Tasks::Queue unknown[] = {Tasks::Queue {99}, Tasks::InvalidQueue, released};
	std::atomic<int> ran {0};
	Watchdog watchdog ("operations on unknown queues");
	for (const auto& queue : unknown)
	{
		SCOPED_TRACE (queue.identifier);
		executor.schedule (queue, [&] { ++ran; });
		executor.waitAllTasksExecuted (queue);
		executor.releaseSerialQueue (queue);
	}
	executor.waitAllTasksExecuted ();
	// Time for a task that was wrongly accepted to run before the count is read.
	pumpFor (30ms);
	EXPECT_EQ (ran.load (), 0);
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, ReleaseWaitsForTheRunningAndQueuedTasks)
{
	Win32TaskExecutor executor (moduleInstance ());
	auto queue = executor.makeSerialQueue ("long");
	std::atomic<bool> started {false};
	std::atomic<bool> longFinished {false};
	std::atomic<bool> queuedFinished {false};
	executor.schedule (queue, [&] {
		started = true;
		std::this_thread::sleep_for (200ms);
		longFinished = true;
	});
	executor.schedule (queue, [&] { queuedFinished = true; });
	// Ensures that the release meets a task in progress with another queued behind it; both must
	// have finished when it returns.
	ASSERT_TRUE (waitFor (started));

	Watchdog watchdog ("releaseSerialQueue");
	executor.releaseSerialQueue (queue);
	EXPECT_TRUE (longFinished.load ());
	EXPECT_TRUE (queuedFinished.load ());
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, EachExecutorRegistersItsOwnWindowClassAndRemovesIt)
{
	// Taken before the executors exist, so that the comparison leaves just their two windows.
	const auto before = taskWindows ();
	auto first = std::make_unique<Win32TaskExecutor> (moduleInstance ());
	auto second = std::make_unique<Win32TaskExecutor> (moduleInstance ());

	auto created = newTaskWindows (before);
	ASSERT_EQ (created.size (), 2u);
	EXPECT_NE (created[0].second, created[1].second);
	for (const auto& [window, name] : created)
	{
		const auto suffix = name.substr (kClassPrefix.size ());
		EXPECT_FALSE (suffix.empty ());
		EXPECT_TRUE (std::all_of (suffix.begin (), suffix.end (), iswdigit))
			<< "class name ends in a decimal address";
		EXPECT_TRUE (classRegistered (name));
	}

	// Destroying an executor must remove both its window and its class; a class left behind would
	// keep its name registered in the process.
	first.reset ();
	second.reset ();
	EXPECT_TRUE (newTaskWindows (before).empty ());
	for (const auto& created_window : created)
		EXPECT_FALSE (classRegistered (created_window.second));
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, PostedWakeUpMessagesCannotRunCode)
{
	const auto before = taskWindows ();
	Win32TaskExecutor executor (moduleInstance ());
	auto created = newTaskWindows (before);
	ASSERT_EQ (created.size (), 1u);
	HWND window = created[0].first;

	// What an old-style executor would have taken as a task posted to it.
	std::atomic<int> forgedRuns {0};
	auto forged = std::make_unique<Tasks::Task> ([&] { ++forgedRuns; });
	// The parameters are a real task's address, arbitrary numbers, zeros and all bits set. A
	// wake-up only tells the executor to look at its queue, so none of them may be used as a
	// pointer.
	const std::pair<WPARAM, LPARAM> messages[] = {
		{reinterpret_cast<WPARAM> (forged.get ()), 0},
		{static_cast<WPARAM> (0xDEADBEEF), static_cast<LPARAM> (0x1234)},
		{0, 0},
		{~WPARAM {0}, -1},
	};
	for (const auto& [wParam, lParam] : messages)
		ASSERT_TRUE (PostMessageW (window, WM_USER, wParam, lParam));
	pumpFor (30ms);
	EXPECT_EQ (forgedRuns.load (), 0);

	// Extra wake-ups run a queued task once, not again.
	std::atomic<int> realRuns {0};
	executor.schedule (executor.getMainQueue (), [&] { ++realRuns; });
	// With the executor's own message these make three wake-ups for one task. The first takes it
	// from the queue and the others find nothing.
	PostMessageW (window, WM_USER, 0, 0);
	PostMessageW (window, WM_USER, 0, 0);
	pumpFor (30ms);
	EXPECT_EQ (realRuns.load (), 1);
	EXPECT_EQ (forgedRuns.load (), 0);
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, AFailedWakeUpDropsTheTaskAndLeavesNothingCounted)
{
	const auto before = taskWindows ();
	Win32TaskExecutor executor (moduleInstance ());
	auto created = newTaskWindows (before);
	ASSERT_EQ (created.size (), 1u);
	// Without its window the main queue cannot post a wake-up any more.
	ASSERT_TRUE (DestroyWindow (created[0].first));

	std::atomic<bool> ran {false};
	executor.schedule (executor.getMainQueue (), [&] { ran = true; });
	{
		Watchdog watchdog ("wait after a failed wake-up");
		// Returns only if the dropped task is not counted as pending; a count left raised would
		// keep the wait going until the watchdog ends the program.
		executor.waitAllTasksExecuted (executor.getMainQueue ());
	}
	pumpFor (20ms);
	EXPECT_FALSE (ran.load ());
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, EmptyTasksAreRefusedWithoutRaisingTheCount)
{
	for (auto kind : {QueueKind::Main, QueueKind::Background, QueueKind::Serial})
	{
		SCOPED_TRACE (kindName (kind));
		{
			// The inner scope destroys the executor before the reports are read, so a complaint
			// from its destructor would be seen in the same round.
			const auto before = taskWindows ();
			Win32TaskExecutor executor (moduleInstance ());
			auto created = newTaskWindows (before);
			ASSERT_EQ (created.size (), 1u);
			auto queue = queueOf (executor, kind);
			executor.schedule (queue, Tasks::Task {});
			MSG msg;
			// Only looks at the message queue and removes nothing, so the check does not disturb
			// the task scheduled later.
			EXPECT_FALSE (PeekMessageW (&msg, created[0].first, WM_USER, WM_USER, PM_NOREMOVE))
				<< "refused at once: no wake-up posted";
			{
				Watchdog watchdog ("wait after an empty task");
				executor.waitAllTasksExecuted (queue);
			}
			bool ran = false;
			executor.schedule (queue, [&] { ran = true; });
			executor.waitAllTasksExecuted (queue);
			EXPECT_TRUE (ran) << "the queue still works";
			if (kind == QueueKind::Serial)
				executor.releaseSerialQueue (queue);
		}
		EXPECT_TRUE (takeReports ().empty ()) << "no task left counted at destruction";
	}
}

//------------------------------------------------------------------------
TEST_F (TaskExecutorTest, ThrowingTasksDoNotStopTheirQueue)
{
	for (auto kind : {QueueKind::Main, QueueKind::Background, QueueKind::Serial})
	{
		SCOPED_TRACE (kindName (kind));
		Win32TaskExecutor executor (moduleInstance ());
		auto queue = queueOf (executor, kind);
		std::atomic<bool> ran {false};
		// An exception that left a worker's thread function would end the whole program, so it has
		// to be caught around the task and the next task must still run.
		executor.schedule (queue, [] { throw std::runtime_error ("task failure"); });
		executor.schedule (queue, [&] { ran = true; });
		{
			Watchdog watchdog ("wait after a throwing task");
			executor.waitAllTasksExecuted (queue);
		}
		EXPECT_TRUE (ran.load ());
		if (kind == QueueKind::Serial)
			executor.releaseSerialQueue (queue);
	}
}

//------------------------------------------------------------------------
struct CheckCase
{
	const char* name;
	std::function<void ()> provoke;
	// The line is kept as text because the handler receives it so. It refers to the file in
	// kSourceFile, and adding or removing lines above a check there shifts the number.
	const char* line;
	const char* condition;
	const char* message;
};

TEST_F (TaskExecutorTest, FailedChecksReportTheirTextsToTheAssertionHandler)
{
	std::atomic<bool> strandedRan {false};
	const CheckCase cases[] = {
		{"wait off the creating thread",
		 [] {
			 Win32TaskExecutor executor (moduleInstance ());
			 // The wait runs on a second thread, which breaks the rule that only the creating
			 // thread may wait.
			 std::thread ([&] { executor.waitAllTasksExecuted (executor.getBackgroundQueue ()); })
				 .join ();
		 },
		 "296", "std::this_thread::get_id () == impl->mainThreadId",
		 "Call this only on the main thread"},
		{"serial queue left at destruction",
		 [] {
			 Win32TaskExecutor executor (moduleInstance ());
			 executor.makeSerialQueue ("left");
		 },
		 "230", "impl->serialQueues.empty ()", "Serial queues must all be destroyed at this point"},
		{"main queue destroyed with a task whose wake-up was lost",
		 [&] {
			 const auto before = taskWindows ();
			 Win32TaskExecutor executor (moduleInstance ());
			 auto created = newTaskWindows (before);
			 ASSERT_EQ (created.size (), 1u);
			 executor.schedule (executor.getMainQueue (), [&] { strandedRan = true; });
			 MSG msg;
			 // Takes the wake-up off the message queue without dispatching it, so the task is
			 // still in the main queue when the executor is destroyed at the end of this lambda.
			 ASSERT_TRUE (PeekMessageW (&msg, created[0].first, WM_USER, WM_USER, PM_REMOVE));
		 },
		 "36", "empty ()", "Tasks queues must be empty on exit"},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		// Installed again in each round because the round before ended without a handler.
		VSTGUI::setAssertionHandler (recordReport);
		// The case's executor is destroyed before this returns, so reports from its destructor are
		// already recorded below.
		c.provoke ();
		auto got = takeReports ();
		ASSERT_EQ (got.size (), 1u);
		EXPECT_EQ (got[0].file, kSourceFile);
		EXPECT_EQ (got[0].line, c.line);
		EXPECT_EQ (got[0].condition, c.condition);
		EXPECT_EQ (got[0].message, c.message);

		// Without a handler the same situations pass silently.
		VSTGUI::setAssertionHandler (nullptr);
		c.provoke ();
		EXPECT_TRUE (takeReports ().empty ());
	}
	EXPECT_FALSE (strandedRan.load ()) << "a task left at destruction is dropped, not run";
}

TEST_F (TaskExecutorTest, AnExceptionFromTheHandlerReachesTheCaller)
{
	Win32TaskExecutor executor (moduleInstance ());
	VSTGUI::setAssertionHandler (throwingReport);
	bool caught = false;
	// The exception is caught inside the thread, as one that left it would end the program. The
	// join makes the plain flag readable afterwards.
	std::thread ([&] {
		try
		{
			executor.waitAllTasksExecuted (executor.getMainQueue ());
		}
		catch (const std::runtime_error&)
		{
			caught = true;
		}
	}).join ();
	EXPECT_TRUE (caught);

	// At destruction the report is made but cannot escape.
	{
		// Destructors are noexcept by default, so an exception leaving this one would call
		// std::terminate. Getting past this scope shows that it was held back.
		Win32TaskExecutor other (moduleInstance ());
		other.makeSerialQueue ("left");
	}
	// The first executor is destroyed after this line, so the recording handler is put back in
	// time for TearDown to see anything it reports.
	VSTGUI::setAssertionHandler (recordReport);
}

} // namespace
