// Win32 task executor for VSTGUI on the standard thread library.
// Main queue: tasks wait in a locked queue and a message-only window on the
// creating thread runs them; WM_USER is only a wake-up and carries no data.
// Background queue: one detached thread per task. Serial queues: one detached
// worker at a time drains each queue in order.

#include "vstgui/lib/platform/win32/win32taskexecutor.h"
#include "vstgui/lib/vstguidebug.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VSTGUI {
namespace {

// Runs tasks on queues picked by a numeric identifier: 0 is the main queue, 1 the background
// queue, and serial queues count up from 2. The executor looks the identifier up through
// Impl::find and hands the task to that queue's schedule, which raises taskCount before the task
// can start; runCounted lowers it once the task is finished and destroyed. Waiting means polling
// that count, with main queue messages dispatched in between. Shutdown waits for the background
// tasks first, then frees the queues.
constexpr const char* kSourceFile = "src/vstgui_port/win32taskexecutor_std.cpp";

void debugLog (const char* text)
{
	OutputDebugStringA (text);
}

// Reports a failed check through VSTGUI's assertion handler, if one is installed.
void report (const char* line, const char* condition, const char* message)
{
	if (hasAssertionHandler ())
		doAssert (kSourceFile, line, condition, message);
}

// For destructors: a throwing handler must not terminate the host.
void reportNoThrow (const char* line, const char* condition, const char* message) noexcept
{
	try
	{
		report (line, condition, message);
	}
	catch (...)
	{
		debugLog ("VSTGUI task executor: assertion handler threw during shutdown\n");
	}
}

void sleepOneMillisecond ()
{
	std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// Runs a task and then lowers the count; the task (and what it holds) is gone by then.
void runCounted (Tasks::Task& task, std::atomic<int32_t>& count) noexcept
{
	try
	{
		// Moving into a local ties the task's lifetime to the try block, so its captures are
		// destroyed before the count falls, even when the call throws.
		Tasks::Task local = std::move (task);
		local ();
	}
	catch (...)
	{
		debugLog ("VSTGUI task executor: a task threw an exception\n");
	}
	// This must stay the last access to the count: once it reads zero, a waiting thread may go on
	// to destroy the queue that holds it.
	--count;
}

namespace Detail {

struct Queue
{
	explicit Queue (uint64_t identifier) : handle {identifier} {}
	virtual ~Queue () noexcept
	{
		if (taskCount.load () != 0)
			reportNoThrow ("36", "empty ()", "Tasks queues must be empty on exit");
	}
	Queue (const Queue&) = delete;
	Queue& operator= (const Queue&) = delete;

	// Takes a non-empty task; false if it was dropped (the count is unchanged then).
	virtual bool schedule (Tasks::Task&& task) = 0;

	// Covers a task from before it is queued until after it is destroyed, so zero means that
	// nothing is waiting or running. The waiting loops and the destructor's check rely on this.
	std::atomic<int32_t> taskCount {0};
	const Tasks::Queue handle;
};

} // Detail

//------------------------------------------------------------------------
LRESULT CALLBACK mainQueueWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct MainQueue final : Detail::Queue
{
	explicit MainQueue (HINSTANCE inInstance) : Detail::Queue (0), instance (inInstance)
	{
		// The object's address makes the class name unique, because registering the same name
		// twice in one module fails and several executors may exist at once.
		std::wstring className = L"VSTGUI Tasks MessageWindow ";
		className += std::to_wstring (reinterpret_cast<uintptr_t> (this));

		WNDCLASSEXW windowClassInfo {};
		windowClassInfo.cbSize = sizeof (windowClassInfo);
		windowClassInfo.lpfnWndProc = mainQueueWindowProc;
		windowClassInfo.hInstance = instance;
		windowClassInfo.lpszClassName = className.c_str ();
		windowClass = RegisterClassExW (&windowClassInfo);
		// On failure the object stays usable with a null window: schedule then drops tasks, and
		// the destructor skips what was not created.
		if (windowClass == 0)
		{
			debugLog ("VSTGUI task executor: RegisterClassExW failed\n");
			return;
		}
		window = CreateWindowExW (0, className.c_str (), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
								  nullptr, instance, nullptr);
		if (!window)
		{
			debugLog ("VSTGUI task executor: CreateWindowExW failed\n");
			return;
		}
		// Messages sent during CreateWindowExW arrive before this pointer is set; the window
		// procedure sees null and passes them to DefWindowProcW.
		SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
	}

	~MainQueue () noexcept override
	{
		if (window)
		{
			// Runs the remaining tasks on this thread. The loop also ends when no message is
			// waiting, so a count that cannot fall does not hang shutdown.
			while (taskCount.load () != 0 && pumpOne ())
			{
			}
			// Cleared before DestroyWindow so that messages sent during destruction no longer
			// reach this object.
			SetWindowLongPtrW (window, GWLP_USERDATA, 0);
			DestroyWindow (window);
			window = nullptr;
		}
		if (windowClass != 0)
			UnregisterClassW (MAKEINTATOM (windowClass), instance);
	}

	bool schedule (Tasks::Task&& task) override
	{
		if (!window)
		{
			debugLog ("VSTGUI task executor: no main queue window, task dropped\n");
			return false;
		}
		// Raised before the task becomes visible in the queue; otherwise a drain could run it and
		// lower the count first, and a waiter could read zero too early.
		++taskCount;
		uint64_t ticket;
		{
			std::lock_guard<std::mutex> lock (mutex);
			// The ticket identifies this task if posting fails, when other threads may have added
			// tasks behind it or a drain may have removed it.
			ticket = nextTicket++;
			tasks.emplace_back (ticket, std::move (task));
		}
		if (PostMessageW (window, WM_USER, 0, 0))
			return true;

		// No wake-up will come for this task: take it back unless a drain already ran it.
		Tasks::Task dropped;
		{
			std::lock_guard<std::mutex> lock (mutex);
			for (auto it = tasks.begin (); it != tasks.end (); ++it)
			{
				if (it->first == ticket)
				{
					dropped = std::move (it->second);
					tasks.erase (it);
					break;
				}
			}
		}
		// Still empty means the ticket was not found, so a drain took the task and lowers the
		// count itself. This relies on callers passing non-empty tasks.
		if (!dropped)
			return true;
		// Destroyed outside the lock, since the captures' destructors may run code that schedules
		// again, and before the count falls.
		dropped = nullptr;
		--taskCount;
		debugLog ("VSTGUI task executor: PostMessageW failed, task dropped\n");
		return false;
	}

	// Window thread: runs the tasks that are waiting now, oldest first.
	void drain () noexcept
	{
		size_t waiting;
		{
			std::lock_guard<std::mutex> lock (mutex);
			// Fixing the number up front keeps a task that reschedules itself from holding the
			// thread. With three tasks waiting, a fourth added by the first is left for its own
			// wake-up message.
			waiting = tasks.size ();
		}
		for (; waiting > 0; --waiting)
		{
			Tasks::Task task;
			{
				std::lock_guard<std::mutex> lock (mutex);
				// A running task may pump messages and so start a nested drain, which can empty
				// the queue before this loop has used up its number.
				if (tasks.empty ())
					return;
				task = std::move (tasks.front ().second);
				tasks.pop_front ();
			}
			runCounted (task, taskCount);
		}
	}

	// Removes and dispatches one waiting message of this window; false if none waits.
	bool pumpOne () const noexcept
	{
		if (!window)
			return false;
		MSG msg;
		if (!PeekMessageW (&msg, window, 0, 0, PM_REMOVE))
			return false;
		TranslateMessage (&msg);
		DispatchMessageW (&msg);
		return true;
	}

	ATOM windowClass {0};
	HINSTANCE instance {nullptr};
	HWND window {nullptr};

	std::mutex mutex;
	std::deque<std::pair<uint64_t, Tasks::Task>> tasks;
	uint64_t nextTicket {0};
};

LRESULT CALLBACK mainQueueWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
	auto queue = reinterpret_cast<MainQueue*> (GetWindowLongPtrW (window, GWLP_USERDATA));
	if (!queue || message != WM_USER || window != queue->window)
		return DefWindowProcW (window, message, wParam, lParam);
	// The message parameters are ignored: any process may post this message.
	queue->drain ();
	return 0;
}

//------------------------------------------------------------------------
struct TaskWrapper : std::enable_shared_from_this<TaskWrapper>
{
	explicit TaskWrapper (Tasks::Task&& inTask) : task (std::move (inTask)) {}
	Tasks::Task task;
};

struct BackgroundQueue final : Detail::Queue
{
	BackgroundQueue () : Detail::Queue (1) {}

	bool schedule (Tasks::Task&& task) override
	{
		++taskCount;
		try
		{
			auto wrapper = std::make_shared<TaskWrapper> (std::move (task));
			// The thread uses this queue through a plain pointer, so the queue must outlive it;
			// the executor's destructor waits for the count to reach zero for that reason.
			std::thread ([this, wrapper] () noexcept { runCounted (wrapper->task, taskCount); })
				.detach ();
		}
		catch (...)
		{
			--taskCount;
			debugLog ("VSTGUI task executor: background thread not started, task dropped\n");
			return false;
		}
		return true;
	}
};

//------------------------------------------------------------------------
struct SerialQueue final : Detail::Queue, std::enable_shared_from_this<SerialQueue>
{
	SerialQueue (const char* inName, uint64_t identifier)
	: Detail::Queue (identifier), name (inName ? inName : "")
	{
	}

	bool schedule (Tasks::Task&& task) override
	{
		// The worker gets its own reference, which keeps the queue alive after releaseSerialQueue
		// has removed it from the list. The queue must therefore be owned by a shared_ptr.
		auto self = shared_from_this ();
		++taskCount;
		std::unique_lock<std::mutex> lock (mutex);
		tasks.push_back (std::move (task));
		// A running worker takes the lock again before it stops, so it will find the task just
		// added and no second worker is needed.
		if (running)
			return true;
		running = true;
		try
		{
			// The lock is still held here, so the new worker waits at its first lock until this
			// call returns or has undone its changes.
			std::thread (&SerialQueue::drain, std::move (self)).detach ();
		}
		catch (...)
		{
			// No worker was running, so the queue held only this task.
			Tasks::Task dropped = std::move (tasks.back ());
			tasks.pop_back ();
			running = false;
			lock.unlock ();
			dropped = nullptr;
			--taskCount;
			debugLog ("VSTGUI task executor: serial worker not started, task dropped\n");
			return false;
		}
		return true;
	}

	static void drain (std::shared_ptr<SerialQueue> self) noexcept
	{
		for (;;)
		{
			Tasks::Task task;
			{
				std::lock_guard<std::mutex> lock (self->mutex);
				if (self->tasks.empty ())
				{
					// Cleared under the same lock that found the queue empty. With a gap between
					// the two, schedule could add a task, see a running worker and leave the task
					// stranded.
					self->running = false;
					return;
				}
				task = std::move (self->tasks.front ());
				self->tasks.pop_front ();
			}
			runCounted (task, self->taskCount);
		}
	}

	bool running {false};
	std::string name;
	std::deque<Tasks::Task> tasks;
	std::mutex mutex;
};

} // anonymous

//------------------------------------------------------------------------
struct Win32TaskExecutor::Impl
{
	std::unique_ptr<MainQueue> mainQueue;
	BackgroundQueue backgroundQueue;
	std::vector<std::shared_ptr<SerialQueue>> serialQueues;
	std::mutex mutex;
	std::thread::id mainThreadId {std::this_thread::get_id ()};
	uint64_t nextSerialId {2};

	// The live queue with this identifier, or null; serial queues are kept alive by the result.
	std::shared_ptr<Detail::Queue> find (uint64_t identifier)
	{
		// The pointer is paired with an empty owner, so the result never deletes the queue; Impl
		// owns it. A missing main queue gives a null result.
		if (identifier == 0)
			return std::shared_ptr<Detail::Queue> (std::shared_ptr<void> (), mainQueue.get ());
		if (identifier == 1)
			return std::shared_ptr<Detail::Queue> (std::shared_ptr<void> (), &backgroundQueue);
		std::lock_guard<std::mutex> lock (mutex);
		for (auto& queue : serialQueues)
		{
			if (queue->handle.identifier == identifier)
				return queue;
		}
		return nullptr;
	}

	// Waits for the queue's tasks, running the main queue's tasks meanwhile.
	void waitUntilEmpty (const Detail::Queue& queue)
	{
		while (queue.taskCount.load () != 0)
		{
			// Pumping lets a background or serial task finish when it depends on work it sent to
			// the main queue. The sleep applies when no message was waiting.
			if (!(mainQueue && mainQueue->pumpOne ()))
				sleepOneMillisecond ();
		}
	}
};

//------------------------------------------------------------------------
Win32TaskExecutor::Win32TaskExecutor (HINSTANCE instance) : impl (std::make_unique<Impl> ())
{
	impl->mainQueue = std::make_unique<MainQueue> (instance);
}

//------------------------------------------------------------------------
Win32TaskExecutor::~Win32TaskExecutor () noexcept
{
	// Background threads point into Impl, so they must finish before it is freed.
	impl->waitUntilEmpty (impl->backgroundQueue);
	bool serialQueuesLeft;
	{
		std::lock_guard<std::mutex> lock (impl->mutex);
		serialQueuesLeft = !impl->serialQueues.empty ();
	}
	// Reported after the lock is released, so the assertion handler does not run with the mutex
	// held.
	if (serialQueuesLeft)
		reportNoThrow ("230", "impl->serialQueues.empty ()",
					   "Serial queues must all be destroyed at this point");
	impl.reset ();
}

//------------------------------------------------------------------------
void Win32TaskExecutor::init (HINSTANCE instance)
{
	if (!impl->mainQueue)
		impl->mainQueue = std::make_unique<MainQueue> (instance);
}

//------------------------------------------------------------------------
const Tasks::Queue& Win32TaskExecutor::getMainQueue () const
{
	if (!impl->mainQueue)
	{
		report ("242", "impl->mainQueue", "Not initialized!");
		return Tasks::InvalidQueue;
	}
	return impl->mainQueue->handle;
}

//------------------------------------------------------------------------
const Tasks::Queue& Win32TaskExecutor::getBackgroundQueue () const
{
	return impl->backgroundQueue.handle;
}

//------------------------------------------------------------------------
Tasks::Queue Win32TaskExecutor::makeSerialQueue (const char* name) const
{
	std::lock_guard<std::mutex> lock (impl->mutex);
	auto identifier = impl->nextSerialId++;
	impl->serialQueues.push_back (std::make_shared<SerialQueue> (name, identifier));
	return Tasks::Queue {identifier};
}

//------------------------------------------------------------------------
void Win32TaskExecutor::releaseSerialQueue (const Tasks::Queue& queue) const
{
	std::shared_ptr<SerialQueue> released;
	{
		std::lock_guard<std::mutex> lock (impl->mutex);
		auto& queues = impl->serialQueues;
		for (auto it = queues.begin (); it != queues.end (); ++it)
		{
			if ((*it)->handle.identifier == queue.identifier)
			{
				// Taken off the list first, so new lookups no longer find the queue while the loop
				// below waits for its tasks. A task of this queue must not call this, as its own
				// count would keep the loop going.
				released = std::move (*it);
				queues.erase (it);
				break;
			}
		}
	}
	if (!released)
		return;
	while (released->taskCount.load () != 0)
		sleepOneMillisecond ();
}

//------------------------------------------------------------------------
void Win32TaskExecutor::schedule (const Tasks::Queue& queue, Tasks::Task&& task) const
{
	// MainQueue::schedule tells a withdrawn task from one already run by whether it is empty, so
	// empty tasks must stop here.
	if (!task)
	{
		debugLog ("VSTGUI task executor: empty task refused\n");
		return;
	}
	// An identifier that is not found leaves the task unrun. For a serial queue, the returned
	// pointer keeps it alive during the call even if it is released meanwhile.
	if (auto target = impl->find (queue.identifier))
		target->schedule (std::move (task));
}

//------------------------------------------------------------------------
void Win32TaskExecutor::waitAllTasksExecuted (const Tasks::Queue& queue) const
{
	// The wait goes on after the report. On another thread pumpOne finds no messages, because
	// PeekMessageW sees those of the calling thread's windows only, so main queue tasks then
	// depend on the main thread's own loop.
	if (std::this_thread::get_id () != impl->mainThreadId)
		report ("296", "std::this_thread::get_id () == impl->mainThreadId",
				"Call this only on the main thread");
	if (auto target = impl->find (queue.identifier))
		impl->waitUntilEmpty (*target);
}

//------------------------------------------------------------------------
void Win32TaskExecutor::waitAllTasksExecuted () const
{
	// Background tasks may schedule work on the main queue, so the main queue is waited for
	// second. Serial queues are not covered.
	waitAllTasksExecuted (getBackgroundQueue ());
	waitAllTasksExecuted (getMainQueue ());
}

} // VSTGUI
