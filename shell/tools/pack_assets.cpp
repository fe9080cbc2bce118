// Build-time packer: compresses every file of a directory with Brotli into one blob and writes
// a C++ index that describes it, plus an assembly stub that pulls the blob in with .incbin.
//
//   tarvine-pack-assets <input dir> <output dir> <function name>
//
// Output: <output dir>/blob.bin, blob.S and index.cpp. The index is sorted by key, so the store
// can resolve a key with a binary search, and the output is byte-for-byte reproducible.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {

struct PackedFile {
    std::string key;
    std::string compressed;
    std::uint64_t size = 0;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(const std::string& input) {
    std::size_t out_size = BrotliEncoderMaxCompressedSize(input.size());
    if (out_size == 0) {
        out_size = input.size() + 1024;
    }
    std::string out(out_size, '\0');
    const bool ok =
        BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                              input.size(), reinterpret_cast<const std::uint8_t*>(input.data()),
                              &out_size, reinterpret_cast<std::uint8_t*>(out.data()));
    if (!ok) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(out_size);
    return out;
}

// C++ string literal for a key: keys are file paths, so escape everything that is not printable.
std::string cxx_literal(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            // Octal escapes never swallow following digits beyond three, unlike \x.
            out += '\\';
            out += static_cast<char>('0' + ((c >> 6) & 7));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void write_if_changed(const fs::path& path, const std::string& content) {
    std::error_code ec;
    if (fs::exists(path, ec) && read_file(path) == content) {
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<PackedFile> pack_directory(const fs::path& root) {
    std::vector<std::pair<std::string, fs::path>> inputs;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            inputs.emplace_back("/" + fs::relative(entry.path(), root).generic_string(),
                                entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());

    // Brotli at maximum quality is slow; spread the files over the cores.
    std::vector<PackedFile> packed(inputs.size());
    const unsigned workers = std::max(1U, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> errors(workers);
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            try {
                for (std::size_t i = w; i < inputs.size(); i += workers) {
                    const std::string content = read_file(inputs[i].second);
                    packed[i] = {inputs[i].first, compress(content), content.size()};
                }
            } catch (...) {
                errors[w] = std::current_exception();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& e : errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
    return packed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: tarvine-pack-assets <input dir> <output dir> <function name>\n";
        return 2;
    }
    try {
        const fs::path input = argv[1];
        const fs::path output = argv[2];
        const std::string function = argv[3];
        fs::create_directories(output);

        const std::vector<PackedFile> files = pack_directory(input);
        std::string blob;
        std::string entries;
        std::uint64_t total = 0;
        for (const auto& file : files) {
            entries += "    {" + cxx_literal(file.key) + ", " + std::to_string(blob.size()) +
                       "U, " + std::to_string(file.compressed.size()) + "U, " +
                       std::to_string(file.size) + "U},\n";
            blob += file.compressed;
            total += file.size;
        }
        const std::string symbol = "tarvine_bundle_" + function;

        write_if_changed(output / "blob.bin", blob);
        write_if_changed(output / "blob.S",
                         "    .section .rodata\n"
                         "    .global " +
                             symbol +
                             "\n"
                             "    .balign 16\n" +
                             symbol +
                             ":\n"
                             "    .incbin \"" +
                             (output / "blob.bin").string() +
                             "\"\n"
                             "    .section .note.GNU-stack,\"\",@progbits\n");
        write_if_changed(
            output / "index.cpp",
            "// Generated by tarvine-pack-assets from " + input.string() +
                "; do not edit.\n"
                "#include \"tarvine/core/embedded_assets.hpp\"\n\n"
                "extern \"C\" const unsigned char " +
                symbol +
                "[];\n\n"
                "namespace {\n"
                "constexpr tarvine::EmbeddedAsset kEntries[] = {\n" +
                (entries.empty() ? std::string("    {\"\", 0U, 0U, 0U},\n") : entries) +
                "};\n"
                "}  // namespace\n\n"
                "namespace tarvine::bundles {\n"
                "const EmbeddedAssetStore& " +
                function +
                "() {\n"
                "    static const EmbeddedAssetStore store(std::span(kEntries, " +
                std::to_string(files.size()) + "U), " + symbol + ", " +
                std::to_string(blob.size()) +
                "U);\n"
                "    return store;\n"
                "}\n"
                "}  // namespace tarvine::bundles\n");
        std::cout << "packed " << files.size() << " files, " << total << " bytes into "
                  << blob.size() << " bytes\n";
    } catch (const std::exception& e) {
        std::cerr << "tarvine-pack-assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
