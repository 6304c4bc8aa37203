/*
 * Produces a checkpoint's bytes in memory. writeStateDict emits pickle opcodes through a
 * PickleWriter and returns the raw storages, which torchArchive then packs with the finished
 * pickle. A storage key ties the two together: it appears in the pickle and again as the entry's
 * name. The writer keeps no model of the unpickler's stack, so the order of calls alone decides
 * whether the pickle is well formed.
 */
#include "TorchCheckpointWriter.h"

#include <zip.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vesmar::test {

namespace {

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    check(target, "zip source");
    // zip_close gives up the archive's reference to the source; this extra one keeps the buffer
    // readable afterwards and is released at the end.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    check(archive, "zip open");
    for (const auto& [name, bytes] : entries) {
        // libzip takes ownership and releases the copy with free(), hence malloc. The extra byte
        // keeps the request above zero for an empty entry.
        void* copy = std::malloc(bytes.size() + 1);
        std::memcpy(copy, bytes.data(), bytes.size());
        zip_source_t* s = zip_source_buffer(archive, copy, bytes.size(), 1);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), s, ZIP_FL_OVERWRITE);
        check(index >= 0, "zip add");
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // The archive is written into the target only here, so its size can be read only after this.
    check(zip_close(archive) == 0, "zip close");
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(size), '\0');
    zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

} // namespace

void PickleWriter::global(const std::string& module, const std::string& name)
{
    out_ += "c" + module + "\n" + name + "\n";
}

void PickleWriter::text(const std::string& s)
{
    op('X');
    const auto n = static_cast<std::uint32_t>(s.size());
    // The length counts bytes, not characters, and is copied in host order; pickle expects
    // little-endian.
    out_.append(reinterpret_cast<const char*>(&n), 4);
    out_ += s;
}

void PickleWriter::integer(std::int64_t v)
{
    if (integers == Integers::binInt) {
        op('J');
        const auto n = static_cast<std::int32_t>(v);
        out_.append(reinterpret_cast<const char*>(&n), 4);
        return;
    }
    std::string bytes; // none for 0
    // The loop tests v, not rest: zero yields no bytes, and other values leave through the break
    // once the last byte's top bit agrees with the sign. So 128 becomes 80 00, while -128 is 80
    // alone.
    for (std::int64_t rest = v; v != 0;) {
        const auto byte = static_cast<std::uint8_t>(rest & 0xff);
        bytes.push_back(static_cast<char>(byte));
        rest >>= 8;
        if ((rest == 0 && !(byte & 0x80)) || (rest == -1 && (byte & 0x80)))
            break;
    }
    if (integers == Integers::long1) {
        op('\x8a');
        out_.push_back(static_cast<char>(bytes.size()));
    } else {
        op('\x8b');
        const auto n = static_cast<std::uint32_t>(bytes.size());
        out_.append(reinterpret_cast<const char*>(&n), 4);
    }
    out_ += bytes;
}

void PickleWriter::real(double v)
{
    op('G');
    const auto bits = std::bit_cast<std::uint64_t>(v);
    // Pickle stores doubles big-endian, unlike its integers: 1.0 starts with 3f f0.
    for (int i = 7; i >= 0; --i)
        out_.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

void PickleWriter::put(std::uint8_t index)
{
    op('q');
    out_.push_back(static_cast<char>(index));
}

void PickleWriter::get(std::uint8_t index)
{
    op('h');
    out_.push_back(static_cast<char>(index));
}

void PickleWriter::tuple(const std::vector<std::int64_t>& values)
{
    op('(');
    for (auto v : values)
        integer(v);
    op('t');
}

void PickleWriter::emptyOrderedDict()
{
    global("collections", "OrderedDict");
    // An empty argument tuple, then a call of the global with it.
    op(')');
    op('R');
}

// Writes neither the protocol header nor the final stop opcode, so the caller adds them around
// this.
TorchStorages writeStateDict(PickleWriter& p, const std::map<std::string, FixtureTensor>& tensors,
                             const StateDictOptions& options)
{
    p.emptyOrderedDict();
    // This mark stays open across the loop; 'u' then adds all the name and tensor pairs above it
    // to the dict.
    p.op('(');
    TorchStorages storages;
    int key = 0;
    bool rebuildKept = false;
    for (const auto& [name, tensor] : tensors) {
        p.text(name);
        const bool counter = name.ends_with("num_batches_tracked");
        // The memo slot is filled by the first tensor that really writes the rebuild function.
        // With the foreign global at 0, tensor 1 stores it and tensor 2 fetches it.
        if (key == options.foreignGlobalAt) {
            p.global("os", "system");
        } else if (rebuildKept) {
            p.get(1);
        } else {
            p.global("torch._utils", "_rebuild_tensor_v2");
            if (options.memoRebuild) {
                p.put(1);
                rebuildKept = true;
            }
        }
        // The outer mark collects the rebuild call's arguments, the inner one the storage's
        // persistent id, which 'Q' resolves to the storage.
        p.op('(');
        p.op('(');
        p.text("storage");
        p.global("torch", counter ? "LongStorage" : "FloatStorage");
        p.text(std::to_string(key));
        p.text("cpu");
        p.integer(static_cast<std::int64_t>(tensor.values.size()));
        p.op('t');
        p.op('Q');
        // Offset 0, as each tensor has a storage of its own.
        p.integer(0);
        p.tuple(tensor.shape);
        std::vector<std::int64_t> stride(tensor.shape.size());
        std::int64_t s = 1;
        // Row-major strides, counted in elements from the last dimension back: shape {2, 3, 4}
        // gives {12, 4, 1}.
        for (std::size_t i = tensor.shape.size(); i-- > 0;) {
            stride[i] = s;
            s *= tensor.shape[i];
        }
        p.tuple(stride);
        // False for requires_grad; the empty dict after it stands for the backward hooks.
        p.op('\x89');
        p.emptyOrderedDict();
        p.op('t');
        p.op('R');
        std::string data;
        for (float v : tensor.values) {
            if (counter) {
                const auto n = static_cast<std::int64_t>(v);
                data.append(reinterpret_cast<const char*>(&n), 8);
            } else {
                data.append(reinterpret_cast<const char*>(&v), 4);
            }
        }
        storages.emplace_back(std::to_string(key), std::move(data));
        ++key;
    }
    p.op('u');
    // A plain dict holding _metadata is applied as the state of the OrderedDict, so it becomes an
    // attribute and not another tensor entry.
    p.op('}');
    p.text("_metadata");
    p.emptyOrderedDict();
    p.op('s');
    p.op('b');
    return storages;
}

std::string torchArchive(const std::string& folder, const std::string& pickle, const TorchStorages& storages,
                         bool byteOrderEntry)
{
    std::vector<std::pair<std::string, std::string>> entries;
    entries.emplace_back(folder + "/data.pkl", pickle);
    if (byteOrderEntry)
        entries.emplace_back(folder + "/byteorder", "little");
    for (const auto& [key, data] : storages)
        entries.emplace_back(folder + "/data/" + key, data);
    entries.emplace_back(folder + "/version", "3\n");
    return zipOf(entries);
}

} // namespace vesmar::test
