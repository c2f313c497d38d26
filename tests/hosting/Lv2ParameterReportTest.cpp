// Loads the built LV2 bundle with lilv, the LV2 reference host library, gives it the features that
// LV2 hosts give, and reads what the plug-in tells the host on its output port: the host learns
// the parameters' values from the patch:Set messages found there, and from nothing else.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// Signed 32-bit, because the options below point straight at it and declare it as an atom Int of
// sizeof (int32_t) bytes. Being both the minimum and the maximum block length, it promises the
// plug-in blocks of exactly 256 frames, which is what run() passes.
constexpr int32_t blockSize = 256;
constexpr size_t atomBufferBytes = 16384; // the bundle asks for at least 8408

// The single table of URI numbers that the plug-in, lilv and the test code share, so that an id
// written on one side means the same URI on the other. Entries are never removed or reordered, so
// an id stays valid as long as the table. The feature structs hold this object's address, so it
// must stay in place and outlive the instances that use it.
class UridMap
{
public:
    UridMap()
    {
        mapFeatureData.handle = this;
        // LV2 takes plain C function pointers. A lambda without captures converts to one, and the
        // handle brings the object back.
        mapFeatureData.map = [] (LV2_URID_Map_Handle h, const char* uri)
        { return static_cast<UridMap*> (h)->map (uri); };
        unmapFeatureData.handle = this;
        unmapFeatureData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid)
        { return static_cast<UridMap*> (h)->unmap (urid); };
    }

    LV2_URID map (const char* uri)
    {
        // Ids are the index plus one, since LV2 keeps 0 for "no URID": the first URI gets 1, the
        // second 2, and asking for the first again gives 1 without adding an entry.
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    const char* unmap (LV2_URID urid) const
    {
        // Id 0 and ids above the count have no entry and give null; without the lower bound, 0
        // would wrap round to a huge index.
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeatureData{};
    LV2_URID_Unmap unmapFeatureData{};

private:
    std::vector<std::string> uris;
};

// For nodes that the caller owns, such as those from lilv_new_uri and lilv_world_get. Nodes that
// belong to a collection must not be wrapped, or they would be freed twice.
struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// The world knows the built bundle only, whatever else is installed on the machine.
class Lv2World
{
public:
    Lv2World() : world (lilv_world_new())
    {
        // lilv expects a bundle URI to end with a slash, as it names a directory against which the
        // bundle's relative paths are resolved.
        const std::string folder = std::string (QUILLMAR_LV2_BUNDLE_PATH) + "/";
        const Node bundle (lilv_new_file_uri (world, nullptr, folder.c_str()));
        lilv_world_load_bundle (world, bundle.get());

        const Node uri (lilv_new_uri (world, QUILLMAR_LV2_URI));
        // Null if the bundle does not declare the URI; SetUp turns that into a test failure. The
        // plug-in belongs to the world and must not be freed on its own.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
        if (plugin != nullptr)
            findParameters();
    }
    // Takes the plug-in description along, so instances have to be destroyed first. The fixture
    // ensures this: the world is its member, while instances are locals of the test bodies and
    // helpers.
    ~Lv2World() { lilv_world_free (world); }

    Lv2World (const Lv2World&) = delete;
    Lv2World& operator= (const Lv2World&) = delete;

    LilvWorld* const world;
    const LilvPlugin* plugin = nullptr;
    std::map<std::string, std::string> parameterUriByLabel; // what the bundle describes

private:
    // Fills the label-to-URI map in two lookups: the plug-in's patch:writable values give the
    // parameters, then each one's rdfs:label gives the key. A parameter without a label is left
    // out, and of two with the same label the later one stays.
    void findParameters()
    {
        const Node writable (lilv_new_uri (world, LV2_PATCH__writable));
        const Node label (lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label"));
        LilvNodes* parameters = lilv_plugin_get_value (plugin, writable.get());
        LILV_FOREACH (nodes, i, parameters)
        {
            // Borrowed from the collection, hence a bare pointer, whereas the label on the next
            // line is a new node that has to be freed.
            const LilvNode* parameter = lilv_nodes_get (parameters, i);
            const Node name (lilv_world_get (world, parameter, label.get(), nullptr));
            if (name != nullptr)
                parameterUriByLabel[lilv_node_as_string (name.get())] = lilv_node_as_uri (parameter);
        }
        lilv_nodes_free (parameters);
    }
};

// One instance with every port connected, run block by block like a host's audio callback.
class HostedInstance
{
public:
    // Builds the options, then the features that point at them, then the instance. lilv keeps none
    // of this alive for the plug-in, so everything pointed to is a member of this object, a member
    // of the map or a constant.
    HostedInstance (Lv2World& w, UridMap& m) : world (w), urids (m)
    {
        // Each entry holds the address of its value, not a copy. The entry of zeros ends the
        // array, which carries no count.
        options = {
            { LV2_OPTIONS_INSTANCE,
              0,
              map (LV2_BUF_SIZE__minBlockLength),
              sizeof (int32_t),
              map (LV2_ATOM__Int),
              &blockSize },
            { LV2_OPTIONS_INSTANCE,
              0,
              map (LV2_BUF_SIZE__maxBlockLength),
              sizeof (int32_t),
              map (LV2_ATOM__Int),
              &blockSize },
            { LV2_OPTIONS_INSTANCE,
              0,
              map (LV2_BUF_SIZE__sequenceSize),
              sizeof (int32_t),
              map (LV2_ATOM__Int),
              &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        mapFeature = { LV2_URID__map, &urids.mapFeatureData };
        unmapFeature = { LV2_URID__unmap, &urids.unmapFeatureData };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // Ends with null, as LV2 features are passed without a count. The list is kept as a member
        // because saveState() and restoreState() hand it over again.
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (world.plugin, sampleRate, features.data());
        if (instance == nullptr)
            return;
        // Ports are connected before activation, so the plug-in has its buffers before the first
        // run.
        connectPorts();
        lilv_instance_activate (instance);
    }

    ~HostedInstance()
    {
        // A non-null instance has also been activated, because the constructor returns early
        // otherwise, so the deactivate call always has its counterpart.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    // A copy would free the same instance twice, and its feature pointers would still lead into
    // the original object.
    HostedInstance (const HostedInstance&) = delete;
    HostedInstance& operator= (const HostedInstance&) = delete;

    // Both atom ports are required, since run() uses their indices unchecked: a leftover -1 cast
    // to size_t would index far outside atomBuffers.
    bool loaded() const { return instance != nullptr && atomIn >= 0 && atomOut >= 0; }

    // Runs one block, handing the plug-in the given parameter values as patch:Set messages first.
    // Returns the values that it reported, by parameter URI.
    std::map<std::string, float> run (const std::map<std::string, float>& hostChanges = {})
    {
        writeInput (hostChanges);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers[static_cast<size_t> (atomOut)].data());
        // By LV2 convention the host announces the free space of an output atom port as a Chunk:
        // here 16384 - 8 = 16376 bytes after the atom header. The plug-in replaces this header
        // with that of its sequence, so it must be set anew before every block, or the last
        // block's size would pass for the capacity.
        out->atom.type = map (LV2_ATOM__Chunk);
        out->atom.size = atomBufferBytes - sizeof (LV2_Atom);

        lilv_instance_run (instance, static_cast<uint32_t> (blockSize));
        return readOutput (*out);
    }

    // The host saves the instance's state as it would into a project, and reads a saved one back.
    std::string saveState()
    {
        // Gathers the input control values through portValue and the plug-in's own state through
        // its state interface. The four nulls are directories for files, which this state is saved
        // without. An empty result stands for failure.
        LilvState* state = lilv_state_new_from_instance (world.plugin,
                                                         instance,
                                                         &urids.mapFeatureData,
                                                         nullptr,
                                                         nullptr,
                                                         nullptr,
                                                         nullptr,
                                                         &HostedInstance::portValue,
                                                         this,
                                                         LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                         features.data());
        if (state == nullptr)
            return {};
        // Unmapping writes URIs in place of numeric ids, so the text does not depend on the order
        // in which this map handed out its numbers.
        char* text = lilv_state_to_string (world.world,
                                           &urids.mapFeatureData,
                                           &urids.unmapFeatureData,
                                           state,
                                           "urn:quillmar:saved",
                                           nullptr);
        // Copied before the C string is freed; a null text becomes an empty string, as std::string
        // cannot be built from null.
        std::string result = text != nullptr ? text : "";
        lilv_free (text);
        lilv_state_free (state);
        return result;
    }

    // The result tells whether the text could be parsed as a state. lilv_state_restore returns
    // nothing, so what the plug-in made of the state shows in the next run().
    bool restoreState (const std::string& text)
    {
        LilvState* state = lilv_state_new_from_string (world.world, &urids.mapFeatureData, text.c_str());
        if (state == nullptr)
            return false;
        lilv_state_restore (state, instance, &HostedInstance::setPortValue, this, 0, features.data());
        lilv_state_free (state);
        return true;
    }

private:
    LV2_URID map (const char* uri) { return urids.map (uri); }

    // Gives each port storage by its class and direction and notes the indices of the atom ports.
    // A port of none of the three classes is connected to null.
    void connectPorts()
    {
        const Node audioClass (lilv_new_uri (world.world, LV2_CORE__AudioPort));
        const Node atomClass (lilv_new_uri (world.world, LV2_ATOM__AtomPort));
        const Node controlClass (lilv_new_uri (world.world, LV2_CORE__ControlPort));
        const Node inputClass (lilv_new_uri (world.world, LV2_CORE__InputPort));

        const auto numPorts = lilv_plugin_get_num_ports (world.plugin);
        // All outer vectors get their final size before the loop. The plug-in keeps the addresses
        // handed out below, and a later resize could move the storage away from under it.
        controls.assign (numPorts, 0.0f);
        atomBuffers.resize (numPorts);
        audioBuffers.resize (numPorts);
        std::vector<float> defaults (numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float (world.plugin, nullptr, nullptr, defaults.data());

        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (world.plugin, index);
            const bool input = lilv_port_is_a (world.plugin, port, inputClass.get());
            void* data = nullptr;
            if (lilv_port_is_a (world.plugin, port, audioClass.get()))
            {
                // Inputs carry a constant 0.25 that is set once and not refreshed between blocks;
                // outputs start silent.
                audioBuffers[index].assign (static_cast<size_t> (blockSize), input ? 0.25f : 0.0f);
                data = audioBuffers[index].data();
            }
            else if (lilv_port_is_a (world.plugin, port, atomClass.get()))
            {
                // The byte count converted to 64-bit words: 16384 / 8 = 2048.
                atomBuffers[index].assign (atomBufferBytes / sizeof (uint64_t), 0);
                data = atomBuffers[index].data();
                (input ? atomIn : atomOut) = static_cast<int> (index);
            }
            else if (lilv_port_is_a (world.plugin, port, controlClass.get()))
            {
                // lilv gives NaN for a port that declares no default; such a port starts at 0.
                controls[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
                data = &controls[index];
            }
            lilv_instance_connect_port (instance, index, data);
        }
    }

    // Rewrites the input sequence from the start of the buffer for each block, so no message from
    // the block before is delivered again. With no changes it is a valid sequence without events.
    void writeInput (const std::map<std::string, float>& changes)
    {
        auto* buffer = reinterpret_cast<uint8_t*> (atomBuffers[static_cast<size_t> (atomIn)].data());
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.mapFeatureData);
        lv2_atom_forge_set_buffer (&forge, buffer, atomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        // Unit 0 means that the time stamps count audio frames.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [uri, value] : changes)
        {
            LV2_Atom_Forge_Frame object;
            // Each event is a time stamp followed by its body, so this has to come before the
            // object. Frame 0 makes the change apply from the start of the block.
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
            // Inside an object the forge expects a key and then its value, by turns. The property
            // goes out as a URID, not as text, which is also the form readOutput() demands of the
            // plug-in.
            lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, map (uri.c_str()));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        // Frames are closed from the inside out: every object has been popped by now, and the
        // sequence comes last.
        lv2_atom_forge_pop (&forge, &sequence);
    }

    // Collects the patch:Set events of one block. Malformed messages and duplicates are recorded
    // as failures without ending the test, so the remaining events are still read.
    std::map<std::string, float> readOutput (const LV2_Atom_Sequence& out)
    {
        std::map<std::string, float> reported;
        const auto patchSet = map (LV2_PATCH__Set);
        const auto property = map (LV2_PATCH__property);
        const auto value = map (LV2_PATCH__value);
        const auto objectType = map (LV2_ATOM__Object);
        const auto uridType = map (LV2_ATOM__URID);
        const auto floatType = map (LV2_ATOM__Float);
        // A plug-in that leaves the port untouched leaves the Chunk type from run() here. That is
        // a failure, unlike an empty sequence, which means that there was nothing to report.
        if (out.atom.type != map (LV2_ATOM__Sequence))
        {
            ADD_FAILURE() << "the plug-in wrote no sequence to its output port";
            return reported;
        }

        for (const auto* event = lv2_atom_sequence_begin (&out.body);
             !lv2_atom_sequence_is_end (&out.body, out.atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            // Other events, and objects other than patch:Set, are skipped without complaint.
            if (event->body.type != objectType)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchSet)
                continue;

            const LV2_Atom* key = nullptr;
            const LV2_Atom* number = nullptr;
            // Walks all properties instead of expecting an order, so value may come before
            // property and extra keys do no harm.
            for (const auto* p = lv2_atom_object_begin (&object->body);
                 !lv2_atom_object_is_end (&object->body, object->atom.size, p);
                 p = lv2_atom_object_next (p))
            {
                if (p->key == property)
                    key = &p->value;
                else if (p->key == value)
                    number = &p->value;
            }
            // The types are checked before the casts below, which would otherwise read, say, an
            // Int's bits as a float.
            if (key == nullptr || number == nullptr || key->type != uridType || number->type != floatType)
            {
                ADD_FAILURE() << "a patch:Set without a URID property and a float value";
                continue;
            }
            const char* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (key)->body);
            // emplace keeps the first value if the URI is already there, and isNew then exposes
            // the repeat. An id that the map never gave out is filed under "?", so it cannot match
            // an expected URI.
            const auto [where, isNew] =
                reported.emplace (uri != nullptr ? uri : "?", reinterpret_cast<const LV2_Atom_Float*> (number)->body);
            EXPECT_TRUE (isNew) << "reported twice in one block: " << where->first;
        }
        return reported;
    }

    // Called back by lilv with a port symbol while it saves; self is the instance that saveState()
    // passed. Ports other than control inputs answer with null and size 0, which leaves them out
    // of the state.
    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& host = *static_cast<HostedInstance*> (self);
        const Node name (lilv_new_string (host.world.world, symbol));
        const LilvPort* port = lilv_plugin_get_port_by_symbol (host.world.plugin, name.get());
        const Node controlClass (lilv_new_uri (host.world.world, LV2_CORE__ControlPort));
        const Node inputClass (lilv_new_uri (host.world.world, LV2_CORE__InputPort));
        if (port == nullptr || !lilv_port_is_a (host.world.plugin, port, controlClass.get()) ||
            !lilv_port_is_a (host.world.plugin, port, inputClass.get()))
        {
            *size = 0;
            *type = 0;
            return nullptr;
        }
        *size = sizeof (float);
        *type = host.map (LV2_ATOM__Float);
        return &host.controls[lilv_port_get_index (host.world.plugin, port)];
    }

    // The way back during a restore. The value goes into the same float that the port is connected
    // to, so the plug-in sees it at its next run. Unknown symbols and values that are not a single
    // float are ignored.
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<HostedInstance*> (self);
        const Node name (lilv_new_string (host.world.world, symbol));
        const LilvPort* port = lilv_plugin_get_port_by_symbol (host.world.plugin, name.get());
        if (port != nullptr && size == sizeof (float) && type == host.map (LV2_ATOM__Float))
            std::memcpy (&host.controls[lilv_port_get_index (host.world.plugin, port)], value, sizeof (float));
    }

    Lv2World& world;
    UridMap& urids;
    // A member because an option points at it. Its initialiser runs before the constructor's body,
    // so the value is in place when the options are built.
    int32_t sequenceSize = static_cast<int32_t> (atomBufferBytes);
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{};
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<std::vector<uint64_t>> atomBuffers; // 64-bit words: atoms are 8-byte aligned
    std::vector<std::vector<float>> audioBuffers;
    // -1 until connectPorts() finds an atom port of that direction.
    int atomIn = -1, atomOut = -1;
};

// gtest builds a new fixture for each test, so the world and the URID table start afresh and no
// ids carry over.
class Lv2ParameterReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (world.plugin, nullptr)
            << "lilv does not find " << QUILLMAR_LV2_URI << " in " << QUILLMAR_LV2_BUNDLE_PATH;
        // byUri() looks labels up with at(), which throws on a missing one; checking here gives a
        // readable failure instead.
        for (const auto* label : { "Threshold", "Attack", "Release" })
            ASSERT_EQ (world.parameterUriByLabel.count (label), 1u) << "no writable parameter " << label;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Callers get
    // null after a failure and have to check for it.
    std::unique_ptr<HostedInstance> instantiate()
    {
        auto instance = std::make_unique<HostedInstance> (world, urids);
        EXPECT_TRUE (instance->loaded());
        return instance->loaded() ? std::move (instance) : nullptr;
    }

    // Values by parameter URI, from values by label.
    std::map<std::string, float> byUri (const std::map<std::string, float>& byLabel)
    {
        std::map<std::string, float> result;
        for (const auto& [label, value] : byLabel)
            result[world.parameterUriByLabel.at (label)] = value;
        return result;
    }

    // Equal sizes together with every expected URI being present mean that exactly these
    // parameters were reported, no fewer and no more. A failed ASSERT leaves this helper, not the
    // calling test.
    void expectReported (const std::map<std::string, float>& reported, const std::map<std::string, float>& byLabel)
    {
        const auto expected = byUri (byLabel);
        ASSERT_EQ (reported.size(), expected.size());
        for (const auto& [uri, value] : expected)
        {
            SCOPED_TRACE (uri);
            ASSERT_EQ (reported.count (uri), 1u);
            // JUCE 8 holds a default as it comes back through the normalised form (26.000002).
            EXPECT_NEAR (reported.at (uri), value, 1e-4f);
        }
    }

    // A project saved with threshold and attack moved and the release left at its default.
    std::string savedProject()
    {
        auto source = instantiate();
        if (source == nullptr)
            return {};
        // Lets the report of the defaults pass. The changes then travel in the next block's input,
        // so that block has to run before the state is saved.
        source->run();
        source->run (byUri (saved));
        auto text = source->saveState();
        EXPECT_FALSE (text.empty());
        return text;
    }

    const std::map<std::string, float> defaults{ { "Threshold", -68.0f }, { "Attack", 26.0f }, { "Release", 200.0f } };
    // Release equals its default on purpose: a plug-in that reported only changed values would
    // leave it out after a restore, and the size check would fail.
    const std::map<std::string, float> saved{ { "Threshold", -40.0f }, { "Attack", 10.0f }, { "Release", 200.0f } };

    UridMap urids;
    Lv2World world;
};

TEST_F (Lv2ParameterReport, FirstBlockAfterInsertingReportsEveryDefaultAndLaterBlocksNothingNew)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    // Run without any host changes, so the values can only come from the plug-in's own report.
    expectReported (instance->run(), defaults);
    // Reported once, not on every block.
    EXPECT_TRUE (instance->run().empty());
    EXPECT_TRUE (instance->run().empty());
}

// Reopening a project: the host makes an instance, restores its state, then runs it. Loading a
// state into an instance that is already running: every value is reported again, the release
// too, although the restore leaves it where it was.
TEST_F (Lv2ParameterReport, FirstBlockAfterEveryRestoreReportsEveryRestoredValue)
{
    const auto project = savedProject();
    ASSERT_FALSE (project.empty());

    struct Case
    {
        const char* name;
        // With 2, the first block uses up the report of the defaults and the second is quiet, so
        // what is read after the restore is due to the restore. With 0, that first report must
        // already hold the saved values: -40 for the threshold, not -68.
        int blocksBeforeRestore;
    };
    for (const Case c : { Case{ "reopening a project", 0 }, Case{ "loading into a running instance", 2 } })
    {
        SCOPED_TRACE (c.name);
        auto instance = instantiate();
        ASSERT_NE (instance, nullptr);
        for (int i = 0; i < c.blocksBeforeRestore; ++i)
            instance->run();

        ASSERT_TRUE (instance->restoreState (project));
        expectReported (instance->run(), saved);
        // The quiet block shows that the first report is finished, so the one after the second
        // restore cannot be a remnant of it.
        EXPECT_TRUE (instance->run().empty());

        // Restored again, the same state is reported again, though no value changes.
        ASSERT_TRUE (instance->restoreState (project));
        expectReported (instance->run(), saved);
    }
}
} // namespace
