// Recognitions in several threads at once: two run side by side and read
// exactly what one thread reads, a third is refused, and the calls that
// change what a recognition reads (or free its session) wait for it.
//
// The pictures are drawn car scenes and the bundled sample photo, with
// speed discs read and debug overlays drawn, so every stage runs.  Where a
// test needs recognitions to be inside the engine at a known moment, the
// driver's stage hook holds them there until the test lets them go.
//
// Waiting loops end either on the state looked for or on a minute passing;
// only a deadlock or recognitions that never overlap take that long, and
// the test then fails instead of hanging.  Nothing here measures time.
#include <dirent.h>
#include <floatfann.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "anpr.h"
#include "api/driver.h"
#include "api/engine_gate.h"
#include "api/handles.h"
#include "api/module.h"
#include "config/config_load.h"
#include "config/settings.h"
#include "network/embedded_char_net.h"
#include "ocr/char_grid.h"
#include "ocr/fann_nnocr.h"
#include "scene_support.h"

namespace {

using namespace anpr;

// Waits until done() holds; false after a minute (see the file's comment).
template <typename Done>
bool eventually(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Everything a client can read back after a recognition, as one text.
std::string read_back(ANPR_HANDLE h, int32_t count) {
    std::string out = "plates " + std::to_string(count) + "\n";
    for (int32_t p = 0; p < count; ++p) {
        char text[ANPR_PLATE_TEXT_BUFFER] = {};
        const int32_t chars = ANPR_GetPlateValue(h, p, text);
        int32_t confidence = 0, top = 0, left = 0, right = 0, bottom = 0;
        ANPR_GetPlateConfidence(h, p, &confidence);
        ANPR_GetPlateRect(h, p, &top, &left, &right, &bottom);
        out += std::string(text) + " conf " + std::to_string(confidence) + " box " + std::to_string(top) +
               "," + std::to_string(left) + "," + std::to_string(right) + "," + std::to_string(bottom) + "\n";
        for (int32_t c = 0; c < chars; ++c) {
            for (int32_t a = 0; a < max_char_alternatives; ++a) {
                char value = 0;
                int32_t alt_conf = 0;
                if (ANPR_GetAltCharacterValue(h, p, c, a, &value) != ANPR_OK) break;
                ANPR_GetAltCharacterConfidence(h, p, c, a, &alt_conf);
                out += std::string(1, value) + ":" + std::to_string(alt_conf) + " ";
            }
            out += "\n";
        }
    }
    return out;
}

// Recognises, trying again while two other recognitions are in.
int32_t recognise(ANPR_HANDLE h, ANPR_IMAGE image) {
    for (;;) {
        const int32_t n = ANPR_Recognize(h, image);
        if (n != ANPR_E_BUSY) return n;
        std::this_thread::yield();
    }
}

// Holds recognitions inside the driver's stage hook until opened.
struct stage_barrier {
    std::mutex lock;
    std::condition_variable opened;
    int inside = 0;
    bool open = false;

    void hold() {
        std::unique_lock<std::mutex> g(lock);
        ++inside;
        opened.wait(g, [&] { return open; });
        --inside;
    }
    int held() {
        std::lock_guard<std::mutex> g(lock);
        return inside;
    }
    void release() {
        {
            std::lock_guard<std::mutex> g(lock);
            open = true;
        }
        opened.notify_all();
    }
};

stage_barrier *barrier = nullptr;

void held_stage(anpr_session &) {
    barrier->hold();
}

void set_setting(const char *section, const char *key, const char *value) {
    engine_writer change;
    config_store_value(config_find_entry_nocase(get_config(), section, key), value);
}

class Concurrency : public ::testing::Test {
protected:
    static constexpr int handle_count = 8;

    void SetUp() override {
        char name[] = "/tmp/anpr-threads-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        set_setting("WorkSettings", "SpeedStick", "1");
        set_setting("WorkSettings", "DrawPath", dir.c_str());
        set_setting("WorkSettings", "DrawRoi", "1");
        set_setting("WorkSettings", "DrawChars", "1");
        for (ANPR_HANDLE &h : handles) ASSERT_EQ(ANPR_Init("", "", &h), ANPR_OK);

        const char *const plates[][2] = {{"AB123CD", "50"}, {"EF456GH", "30"}, {"KL789MN", "90"}};
        for (const auto &p : plates) {
            const std::string file = dir + "/scene.bmp";
            ASSERT_TRUE(scene_test::save_scene(scene_test::draw_car_scene(p[0], p[1]).picture, file));
            load(file);
            std::remove(file.c_str());
        }
        load(std::string(ANPR_SOURCE_DIR) + "/samples/sample_plate.jpg");

        // What one thread reads, one image after the other.
        for (ANPR_IMAGE image : images) {
            expected_count.push_back(ANPR_Recognize(handles[0], image));
            expected.push_back(read_back(handles[0], expected_count.back()));
        }
        ASSERT_NE(expected[0].find("AB123CD"), std::string::npos) << expected[0];
    }

    void TearDown() override {
        recognition_stage_hook = nullptr;
        for (ANPR_IMAGE image : images) EXPECT_EQ(ANPR_FreeImage(nullptr, image), ANPR_OK);
        for (ANPR_HANDLE h : handles) EXPECT_EQ(ANPR_Done(h), ANPR_OK);
        {
            engine_writer change;
            config_reset_settings();
        }
        remove_files();
        rmdir(dir.c_str());
    }

    void load(const std::string &file) {
        ANPR_IMAGE image = nullptr;
        ASSERT_EQ(ANPR_LoadImage(nullptr, file.c_str(), &image), ANPR_OK) << file;
        images.push_back(image);
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    void remove_files() const {
        for (const std::string &name : files()) std::remove((dir + "/" + name).c_str());
    }

    // Recognises images[i] on handles[h] in a new thread; the plate count
    // lands in *count.
    std::thread start(int h, size_t i, std::atomic<int32_t> *count) {
        return std::thread([this, h, i, count] { *count = ANPR_Recognize(handles[h], images[i]); });
    }

    // The same, with every recognition from now on held inside the engine
    // until held.release(); returns once this one is held.
    std::thread start_held(int h, size_t i, std::atomic<int32_t> *count) {
        barrier = &held;
        recognition_stage_hook = held_stage;
        const int before = held.held();
        std::thread t = start(h, i, count);
        EXPECT_TRUE(eventually([&] { return held.held() > before; }))
            << "the recognition never reached the engine beside " << before << " others";
        return t;
    }

    stage_barrier held;

    std::string dir;
    ANPR_HANDLE handles[handle_count] = {};
    std::vector<ANPR_IMAGE> images;
    std::vector<int32_t> expected_count;
    std::vector<std::string> expected;
};

TEST_F(Concurrency, ThreadsReadEveryImageAsOneThreadDoes) {
    constexpr int rounds = 2;
    for (int threads : {2, 8}) {
        std::vector<std::vector<std::string>> seen(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                // Each thread starts at another image, so different images
                // meet in the engine.
                for (size_t k = 0; k < rounds * images.size(); ++k) {
                    const size_t i = (k + t) % images.size();
                    seen[t].push_back(read_back(handles[t], recognise(handles[t], images[i])));
                }
            });
        for (std::thread &w : workers) w.join();
        for (int t = 0; t < threads; ++t)
            for (size_t k = 0; k < seen[t].size(); ++k)
                EXPECT_EQ(seen[t][k], expected[(k + t) % images.size()])
                    << threads << " threads, thread " << t << ", call " << k;
    }
    // Every overlay was written whole under a name of its own and renamed:
    // what is left is one readable picture.
    EXPECT_EQ(files(), std::vector<std::string>{"dalvesta.bmp"});
    EXPECT_GT(scene_test::read_bmp24(dir + "/dalvesta.bmp").width, 0);
}

TEST_F(Concurrency, TwoRecognitionsRunTogetherAndAThirdIsRefused) {
    ASSERT_EQ(read_back(handles[3], ANPR_Recognize(handles[3], images[0])), expected[0]);
    std::atomic<int32_t> first{-100}, second{-100};
    std::thread a = start_held(1, 0, &first), b = start_held(2, 3, &second);
    EXPECT_EQ(held.held(), 2) << "the second recognition never ran beside the first";
    EXPECT_EQ(engine_readers(), 2);

    // The third call is refused at once, and leaves no results either.
    EXPECT_EQ(ANPR_Recognize(handles[3], images[1]), ANPR_E_BUSY);
    int32_t left = -1;
    EXPECT_EQ(ANPR_GetNumPlates(handles[3], &left), ANPR_OK);
    EXPECT_EQ(left, 0);

    held.release();
    a.join();
    b.join();
    EXPECT_EQ(read_back(handles[1], first), expected[0]);
    EXPECT_EQ(read_back(handles[2], second), expected[3]);
    EXPECT_EQ(recognitions_in_progress(), 0);
    EXPECT_EQ(engine_readers(), 0);
}

// A client that shares a handle between threads by mistake gets its two
// recognitions one after the other; the waiting one counts in the guard.
TEST_F(Concurrency, SecondRecognitionOnTheSameHandleWaitsForTheFirst) {
    std::atomic<int32_t> first{-100}, second{-100};
    std::thread a = start_held(1, 0, &first);
    std::thread b = start(1, 0, &second);
    EXPECT_TRUE(eventually([&] { return handle_waiters() == 1 || held.held() == 2 || second != -100; }));
    EXPECT_EQ(second, -100) << "the second call ran on the session in use";
    EXPECT_EQ(held.held(), 1);
    EXPECT_EQ(ANPR_Recognize(handles[2], images[0]), ANPR_E_BUSY);

    held.release();
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(read_back(handles[1], second), expected[0]);
}

TEST_F(Concurrency, SetParameterWaitsForRunningRecognitions) {
    const int before = config_max_char_alternatives();
    std::atomic<int32_t> count{-100}, set{-100};
    std::thread a = start_held(1, 0, &count);
    std::thread setter([&] {
        int32_t two = 2;
        set = ANPR_SetParameter(handles[2], ANPR_PARAM_MAX_ALTERNATIVES, &two);
    });
    EXPECT_TRUE(eventually([&] { return engine_writers_waiting() == 1 || set != -100; }));
    EXPECT_EQ(set, -100) << "the setting changed under a running recognition";
    EXPECT_EQ(config_max_char_alternatives(), before);

    held.release();
    a.join();
    setter.join();
    EXPECT_EQ(set, ANPR_OK);
    EXPECT_EQ(config_max_char_alternatives(), 2);
    // The characters were classified after the change was asked for, yet
    // with the number of alternatives the recognition started with.
    const anpr_session *s = session_of(handles[1]);
    ASSERT_GE(s->plate_count, 1);
    EXPECT_EQ(s->plates[0].reading.chars[0].alt_count, before);
    int32_t restore = before;
    ASSERT_EQ(ANPR_SetParameter(handles[2], ANPR_PARAM_MAX_ALTERNATIVES, &restore), ANPR_OK);
    EXPECT_EQ(read_back(handles[1], count), expected[0]);
}

TEST_F(Concurrency, DoneWaitsOnlyForItsOwnHandle) {
    std::atomic<int32_t> count{-100}, done{-100};
    std::thread a = start_held(1, 0, &count);

    // Another handle is released at once.
    EXPECT_EQ(ANPR_Done(handles[2]), ANPR_OK);
    handles[2] = nullptr;

    ANPR_HANDLE busy = handles[1];
    std::thread closer([&] { done = ANPR_Done(busy); });
    EXPECT_TRUE(eventually([&] { return handle_waiters() == 1 || done != -100; }));
    EXPECT_EQ(done, -100) << "the session was freed under its recognition";
    EXPECT_NE(session_of(busy), nullptr);

    held.release();
    a.join();
    closer.join();
    EXPECT_EQ(done, ANPR_OK);
    EXPECT_EQ(session_of(busy), nullptr);
    EXPECT_EQ(count, expected_count[0]);
    handles[1] = nullptr;
}

// While the last load did not install the network, a recognition reloads
// the settings first; it does so only once no other recognition is inside.
TEST_F(Concurrency, StaleSettingsAreReloadedWhenNoRecognitionRuns) {
    std::atomic<int32_t> first{-100}, second{-100};
    std::thread a = start_held(1, 0, &first);
    get_engine_state().network_loaded = false;
    std::thread b = start(2, 0, &second);
    EXPECT_TRUE(
        eventually([&] { return engine_writers_waiting() == 1 || held.held() == 2 || second != -100; }));
    EXPECT_EQ(engine_writers_waiting(), 1) << "the settings were reloaded under a running recognition";
    EXPECT_EQ(config_speed_stick(), 1) << "the settings were reloaded under a running recognition";

    held.release();
    a.join();
    b.join();
    EXPECT_EQ(read_back(handles[1], first), expected[0]);
    EXPECT_GE(second, 1);
    EXPECT_TRUE(get_engine_state().network_loaded);
    EXPECT_EQ(config_speed_stick(), 0) << "the reload brought back the defaults";
}

// Runs share the installed network through copies of it: from many threads
// at once, with the network installed anew meanwhile, every run gives what
// the network gives alone, and the copies do not pile up.
TEST(ConcurrentClassifier, CopiesComputeWhatTheNetworkComputes) {
    ASSERT_EQ(install_embedded_char_net(""), 0);
    struct fann *alone = create_embedded_char_net();
    ASSERT_NE(alone, nullptr);
    constexpr int threads = 8, grids = 64;
    std::vector<float> inputs(static_cast<size_t>(grids) * char_grid_size), wanted(grids * alphabet_size);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ink(0.0f, 1.0f);
    for (float &v : inputs) v = ink(rng);
    for (int g = 0; g < grids; ++g)
        std::memcpy(&wanted[g * alphabet_size], fann_run(alone, &inputs[g * char_grid_size]),
                    sizeof(float) * alphabet_size);
    fann_destroy(alone);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            float out[alphabet_size];
            for (int k = 0; k < 4 * grids; ++k) {
                const int g = (k + t) % grids;
                if (t == 0 && k % grids == 0) install_embedded_char_net("");
                if (!char_classifier().run(&inputs[g * char_grid_size], out) ||
                    std::memcmp(out, &wanted[g * alphabet_size], sizeof out) != 0)
                    ++mismatches;
            }
        });
    for (std::thread &w : workers) w.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(char_classifier().copies(), 1);
    EXPECT_LE(char_classifier().copies(), threads) << "a copy per run at most at once, kept for the next";
    ASSERT_EQ(install_embedded_char_net(""), 0);
    EXPECT_EQ(char_classifier().copies(), 0) << "copies of the replaced network are freed";
}

// Installing the same network again after its weights changed: the runs
// that follow use the new weights, not a copy kept from before.
TEST(ConcurrentClassifier, NetworkInstalledAgainRunsWithItsNewWeights) {
    fann_nnocr classifier;
    struct fann *net = create_embedded_char_net();
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(classifier.install(net, "", ""), 0);
    std::vector<float> grid(char_grid_size, 0.0f);
    for (int i = 0; i < char_grid_size; i += 3) grid[i] = 1.0f;
    float before[alphabet_size], after[alphabet_size];
    ASSERT_TRUE(classifier.run(grid.data(), before));

    fann_randomize_weights(net, -0.5f, 0.5f);
    ASSERT_EQ(classifier.install(net, "", ""), 0);
    ASSERT_TRUE(classifier.run(grid.data(), after));
    struct fann *alone = fann_copy(net);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(std::memcmp(after, fann_run(alone, grid.data()), sizeof after), 0);
    EXPECT_NE(std::memcmp(after, before, sizeof after), 0);
    fann_destroy(alone);
}

}  // namespace
