// undra-server's command line: help, refusals, the token file, the port, TLS.
//
// Runs the built binary as a child process. The refusals must exit non-zero
// with a message before anything listens; a missing token file is created
// with mode 0600 and named on standard error, while the token never is.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <netinet/in.h>

#include "server/token.h"
#include "tests/server_http.h"

namespace {

// What one finished run of the server left behind. The two streams are kept apart because the
// tests care which of them a message went to; код stays -1 when the process did not exit by
// itself.
struct Итог {
    int код = -1;
    std::string вывод;
    std::string ошибки;
};

// Runs the server to its end with the arguments (after argv[0]) in `папка`.
Итог выполнить(const std::vector<std::string>& доводы, const std::string& папка = "") {
    // The captured streams go to a scratch folder of their own, so they never appear in `папка`,
    // whose contents a test may check. Files rather than pipes let the parent wait first and read
    // afterwards, with no full pipe to block the child.
    Временная_папка служебная;
    std::string вывод = служебная.путь + "/out", ошибки = служебная.путь + "/err";
    std::vector<std::string> все = {UNDRA_SERVER};
    все.insert(все.end(), доводы.begin(), доводы.end());
    // argv holds pointers into the strings of `все`, so `все` must not change after this loop.
    // execv needs the closing null pointer. All of it is built before fork, leaving the child
    // little to do before exec.
    std::vector<char*> argv;
    for (auto& д : все) argv.push_back(д.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The folder changes in the child alone, so the test process stays where it was. The
        // output paths and the binary are opened after this, so relative ones would be looked up
        // from `папка`. Codes 126 here and 127 below match none of the codes the tests expect.
        if (!папка.empty() && chdir(папка.c_str()) != 0) _exit(126);
        int о = open(вывод.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int е = open(ошибки.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(о, 1);
        dup2(е, 2);
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit skips the exit handlers and the stdio buffers copied
        // from the test process, which exit would run and flush a second time.
        _exit(127);
    }
    Итог и;
    int статус = 0;
    // There is no time limit here, so this helper suits only command lines that make the server
    // end by itself; the tests that need a running server use Запущенный_сервер.
    waitpid(pid, &статус, 0);
    // WEXITSTATUS means something only after a normal exit. A child killed by a signal gives -1,
    // which no test accepts as a refusal.
    и.код = WIFEXITED(статус) ? WEXITSTATUS(статус) : -1;
    и.вывод = прочитать_файл(вывод);
    и.ошибки = прочитать_файл(ошибки);
    return и;
}

TEST(Командная_строка, справка_описывает_все_параметры) {
    // Help is a success: code 0, with the text on standard output, whereas refusals are looked for
    // on standard error.
    Итог и = выполнить({"--help"});
    EXPECT_EQ(и.код, 0);
    for (const char* п : {"--root", "--listen", "--token-file", "--tls-cert", "--tls-key",
                          "--port-file", "--trash", "--trash-days", "--trash-max", "--no-trash",
                          "/api/корзина", "/api/восстановить", "/api/очистить", "admin-token.txt",
                          "127.0.0.1:8080", "0600"})
        EXPECT_NE(и.вывод.find(п), std::string::npos) << п;
}

TEST(Командная_строка, неверные_параметры_это_ошибка_с_ненулевым_кодом) {
    Временная_папка корень;
    struct Случай {
        std::vector<std::string> доводы;
        int код;
    };
    // Code 2 is for a command line wrong in itself: a missing value, an unknown option, a
    // malformed address or number, options that need or exclude each other. Code 1 is for
    // well-formed arguments that fail against the file system, such as a root that is absent or is
    // not a folder.
    std::vector<Случай> случаи = {
        {{}, 2},
        {{"--root"}, 2},
        {{"--root", корень.путь, "--bogus"}, 2},
        {{"--root", корень.путь, "-x"}, 2},
        {{"--root", корень.путь, "--listen", "localhost"}, 2},
        {{"--root", корень.путь, "--listen", "127.0.0.1:70000"}, 2},
        {{"--root", корень.путь, "--listen", "127.0.0.1:"}, 2},
        {{"--root", корень.путь, "--listen", ":8080"}, 2},
        {{"--root", корень.путь, "--tls-cert", "c.pem"}, 2},
        {{"--root", корень.путь, "--tls-key", "k.pem"}, 2},
        {{"--root", корень.путь + "/нет-такой"}, 1},
        {{"--root", "/etc/hostname"}, 1},
        {{"--root", корень.путь, "--trash-days", "0"}, 2},
        {{"--root", корень.путь, "--trash-max", "0"}, 2},
        {{"--root", корень.путь, "--trash-max", "10k"}, 2},
        {{"--root", корень.путь, "--no-trash", "--trash", корень.путь + "/к"}, 2},
        // A trash on another disk, or one holding the root, would not keep a delete.
        {{"--root", корень.путь, "--trash", "/proc"}, 1},
        {{"--root", корень.путь, "--trash", корень.путь}, 1},
        {{"--root", корень.путь, "--trash", корень.путь + "/.."}, 1},
    };
    for (const auto& с : случаи) {
        // The root is also the working directory, because a server started without --token-file
        // puts admin-token.txt where it was started. That is what gives the check after the loop
        // its meaning.
        Итог и = выполнить(с.доводы, корень.путь);
        std::string строка;
        for (const auto& д : с.доводы) строка += д + " ";
        // The exact code is compared, not just non-zero, so a crash (-1) or a failed exec (127)
        // cannot pass for a refusal. `строка` only names the failing case.
        EXPECT_EQ(и.код, с.код) << строка;
        EXPECT_NE(и.ошибки.find("undra-server: "), std::string::npos) << строка;
    }
    // None of the refusals created a token file on the way.
    EXPECT_FALSE(есть_путь(корень.путь + "/admin-token.txt"));
}

TEST(Командная_строка, нет_файла_токена_создаётся_новый_0600_и_не_печатается) {
    // Separate folders for the start and for the served root show that the default token file
    // belongs to the former.
    Временная_папка запуск, корень;
    Запущенный_сервер сервер;
    сервер.папка_запуска = запуск.путь;
    std::string файл_порта = запуск.путь + "/port";
    // Port 0 lets the kernel pick a free port, so parallel runs do not collide; the real number
    // comes back through the port file.
    int порт = сервер.запустить_с({UNDRA_SERVER, "--root", корень.путь, "--listen", "127.0.0.1:0",
                                    "--port-file", файл_порта},
                                   файл_порта);
    ASSERT_GT(порт, 0) << сервер.текст_журнала();
    std::string файл = запуск.путь + "/admin-token.txt";
    struct stat о;
    ASSERT_EQ(stat(файл.c_str(), &о), 0);
    EXPECT_EQ(о.st_mode & 0777, 0600u);
    // The file ends in a newline that is not part of the token, so it is cut off before the token
    // is used in a request or searched for in the log.
    std::string токен = прочитать_файл(файл);
    while (!токен.empty() && токен.back() == '\n') токен.pop_back();
    EXPECT_GE(токен.size(), 32u);

    // A 200 shows that the token in the file is the one the running server accepts, not merely
    // some text of the right length.
    EXPECT_EQ(запрос(порт, "GET", "/api/сервер", токен).статус, 200);
    std::string журнал = сервер.текст_журнала();
    EXPECT_NE(журнал.find(файл), std::string::npos) << журнал;
    EXPECT_EQ(журнал.find(токен), std::string::npos) << "the token was printed";
    // The bound port is said on standard error as well.
    EXPECT_NE(журнал.find("127.0.0.1:" + std::to_string(порт)), std::string::npos) << журнал;
    EXPECT_EQ(сервер.остановить(), 0);

    // A second start keeps the token it finds.
    Запущенный_сервер второй;
    второй.папка_запуска = запуск.путь;
    // A second port file name keeps the number left by the first run from being taken for the port
    // of this one.
    порт = второй.запустить_с({UNDRA_SERVER, "--root", корень.путь, "--listen", "127.0.0.1:0",
                                "--port-file", файл_порта + "2"},
                               файл_порта + "2");
    ASSERT_GT(порт, 0);
    EXPECT_EQ(запрос(порт, "GET", "/api/сервер", токен).статус, 200);
    EXPECT_EQ(прочитать_файл(файл), токен + "\n");
}

TEST(Файл_токена, создаётся_целиком_даже_когда_серверы_стартуют_разом) {
    // Servers started together over one absent file: one makes it, the others
    // read the whole token it made, never an empty or half-written file.
    for (int круг = 0; круг < 20; ++круг) {
        Временная_папка место;
        std::string файл = место.путь + "/admin-token.txt";
        // One slot per thread, sized before any thread starts. Each thread writes only its own
        // element and the vector never grows, so no lock is needed.
        std::vector<сервер::Токен> итоги(8);
        std::atomic<int> готовы{0};
        std::vector<std::thread> потоки;
        for (auto& и : итоги) {
            потоки.emplace_back([&] {
                // A spinning barrier: each thread counts itself in and waits until the count
                // reaches 8, so that the calls below begin as close together as possible rather
                // than in the order the threads were created.
                готовы.fetch_add(1);
                while (готовы.load() < static_cast<int>(итоги.size())) {
                }
                и = сервер::получить_токен(файл);
            });
        }
        // The results may be read only after every thread is joined; until then the slots are
        // still being written.
        for (auto& п : потоки) п.join();
        int создали = 0;
        for (const auto& и : итоги) {
            EXPECT_EQ(и.ошибка, "") << "round " << круг;
            EXPECT_EQ(и.текст, итоги[0].текст);
            // The bool adds 0 or 1, so the sum is the number of callers that claim to have made
            // the file. A sum of 2 would mean one token had replaced another, 0 that nobody owned
            // up to making it.
            создали += и.создан;
        }
        EXPECT_EQ(создали, 1);
        EXPECT_GE(итоги[0].текст.size(), 32u);
        EXPECT_EQ(прочитать_файл(файл), итоги[0].текст + "\n");
        struct stat о;
        // lstat looks at the entry itself, so a link in place of the file would show its own mode
        // and not that of its target.
        ASSERT_EQ(lstat(файл.c_str(), &о), 0);
        EXPECT_EQ(о.st_mode & 0777, 0600u);
        // Nothing but the token file is left in its folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(место.путь),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(Файл_токена, символьная_ссылка_на_его_месте_не_ведёт_к_записи) {
    Временная_папка место;
    std::string цель = место.путь + "/чужой-файл";
    std::string файл = место.путь + "/admin-token.txt";
    // The link dangles: its target does not exist. An open that creates files and follows links
    // would make the target, which is what the last check looks for.
    ASSERT_EQ(symlink(цель.c_str(), файл.c_str()), 0);
    сервер::Токен т = сервер::получить_токен(файл);
    EXPECT_NE(т.ошибка, "");
    EXPECT_EQ(т.текст, "");
    EXPECT_FALSE(есть_путь(цель)) << "the token was written through the symlink";
}

TEST(Файл_токена, не_обычный_файл_отвергается_сразу) {
    Временная_папка место;
    // The name serves both as the file name and as the label in failures. The lambdas capture
    // nothing, so they convert to plain function pointers.
    struct Случай {
        const char* что;
        int (*сделать)(const char*);
    };
    const Случай случаи[] = {
        {"канал", [](const char* п) { return mkfifo(п, 0600); }},
        {"папка", [](const char* п) { return mkdir(п, 0700); }},
        {"устройство", [](const char* п) { return mknod(п, S_IFCHR | 0600, makedev(1, 3)); }},
    };
    for (const Случай& с : случаи) {
        std::string файл = место.путь + "/" + с.что;
        // Making a device node usually needs privileges, so a run without them reports a failure
        // for that case and goes on to the next, rather than skipping it quietly.
        if (с.сделать(файл.c_str()) != 0) {
            ADD_FAILURE() << с.что << ": " << std::strerror(errno);
            continue;
        }
        // Opening a FIFO for reading can block until a writer comes, so the call runs on its own
        // thread with a limit of 5 seconds. launch::async is required: a deferred call would not
        // start until get().
        auto чтение = std::async(std::launch::async, [файл] { return сервер::получить_токен(файл); });
        if (чтение.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // A reader stuck on the FIFO is let go by a writer that closes at once.
            int w = open(файл.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) close(w);
            ADD_FAILURE() << с.что << ": still reading after 5 s";
        }
        сервер::Токен т = чтение.get();
        EXPECT_NE(т.ошибка.find("не обычный файл"), std::string::npos) << с.что << ": " << т.ошибка;
        EXPECT_EQ(т.текст, "") << с.что;
    }
}

TEST(Файл_токена, у_root_файл_чужого_владельца_отвергается) {
    // Only root can give a file to another user, and the rule under test concerns a server running
    // as root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    Временная_папка место;
    const std::string файл = место.путь + "/admin-token.txt";
    записать_файл(файл, ТОКЕН + "\n");
    ASSERT_EQ(chmod(файл.c_str(), 0600), 0);
    // The control step: the same file with the same mode is accepted while root owns it, so the
    // refusal after chown can come only from the change of owner.
    EXPECT_EQ(сервер::получить_токен(файл).текст, ТОКЕН);
    ASSERT_EQ(chown(файл.c_str(), 65534, 65534), 0);
    сервер::Токен т = сервер::получить_токен(файл);
    EXPECT_EQ(т.текст, "");
    EXPECT_NE(т.ошибка.find("другому пользователю"), std::string::npos) << т.ошибка;
    // The message must carry the ready command with the full path, so that whoever reads it can
    // put the owner right.
    EXPECT_NE(т.ошибка.find("chown root " + файл), std::string::npos) << т.ошибка;
}

TEST(Командная_строка, занятый_адрес_это_ошибка) {
    // The test itself occupies a port. sin_port is left at zero, so the kernel picks one, and
    // getsockname then reads back which; it is in network byte order, hence ntohs when the
    // argument is built.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in а{};
    а.sin_family = AF_INET;
    а.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&а), sizeof а), 0);
    ASSERT_EQ(listen(s, 1), 0);
    socklen_t д = sizeof а;
    getsockname(s, reinterpret_cast<sockaddr*>(&а), &д);
    Временная_папка корень;
    // A ready token file with mode 0600 takes token creation out of the run, leaving the busy
    // address as the thing to fail on.
    записать_файл(корень.путь + "/t", "токен-токен-токен-токен-токен-токен");
    chmod((корень.путь + "/t").c_str(), 0600);
    Итог и = выполнить({"--root", корень.путь, "--token-file", корень.путь + "/t", "--listen",
                        "127.0.0.1:" + std::to_string(ntohs(а.sin_port))});
    // The socket has to stay open until the server has ended, otherwise the address would be free
    // and the server would start and keep running.
    close(s);
    EXPECT_EQ(и.код, 1);
    EXPECT_NE(и.ошибки.find("не удалось занять адрес"), std::string::npos) << и.ошибки;
}

TEST(Командная_строка, с_сертификатом_сервер_говорит_https) {
    Временная_папка служебная, корень;
    std::string сертификат = служебная.путь + "/cert.pem", ключ = служебная.путь + "/key.pem";
    // A self-signed certificate valid for one day; -nodes leaves the key without a passphrase, so
    // nothing prompts for one.
    std::string команда = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
                          " -keyout '" + ключ + "' -out '" + сертификат + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(команда.c_str()), 0) << "openssl is needed to make a certificate";
    записать_файл(корень.путь + "/привет.txt", "по TLS");
    Запущенный_сервер сервер;
    const std::string токен = "tls-токен-0123456789-0123456789-0123";
    int порт = сервер.запустить(корень.путь, токен, {"--tls-cert", сертификат, "--tls-key", ключ});
    ASSERT_GT(порт, 0) << сервер.текст_журнала();
    httplib::SSLClient к("127.0.0.1", порт);
    // No authority vouches for a self-signed certificate, so verification would fail before the
    // request was sent.
    к.enable_server_certificate_verification(false);
    auto р = к.Get(("/api/скачать?путь=" + закодировать("привет.txt")).c_str(),
                   {{"Authorization", "Bearer " + токен}});
    ASSERT_TRUE(р);
    EXPECT_EQ(р->status, 200);
    EXPECT_EQ(р->body, "по TLS");
    // Plain HTTP to the TLS port gets no reply.
    EXPECT_EQ(запрос(порт, "GET", "/api/сервер", токен).статус, 0);
    // A bad certificate is a start-up error.
    Итог и = выполнить({"--root", корень.путь, "--token-file", сервер.служебная + "/token.txt",
                        "--listen", "127.0.0.1:0", "--tls-cert", ключ, "--tls-key", ключ});
    // The key file is passed as the certificate, and it holds none. The arguments are well-formed,
    // so the code is 1 and not 2. Port 0 keeps this run clear of the first server, which is still
    // up.
    EXPECT_EQ(и.код, 1);
}

// What openssl s_client gets from the server: whether the handshake
// succeeded, and all it printed (the reply to `послать` included).
struct Рукопожатие {
    bool вышло = false;
    std::string вывод;
};

// `доводы` goes into the shell unquoted so that it splits into separate options. `послать` stands
// inside single quotes and is a printf format, so it must hold neither a single quote nor a stray
// percent sign.
Рукопожатие рукопожатие(int порт, const std::string& доводы, const std::string& послать = "") {
    Временная_папка служебная;
    std::string вывод = служебная.путь + "/out";
    // printf reads `послать` as its format, so "\\r\\n" in it become line ends.
    std::string вход = послать.empty() ? "" : "{ printf '" + послать + "'; sleep 1; } | ";
    // With nothing to send, /dev/null ends the input at once and s_client leaves after the
    // handshake. With a request, the sleep holds the input open for a second so the reply can
    // arrive before s_client sees its end. timeout stops a connection that hangs.
    std::string команда = вход + "timeout 10 openssl s_client -connect 127.0.0.1:" +
                          std::to_string(порт) + " " + доводы + (послать.empty() ? " </dev/null" : "") +
                          " >'" + вывод + "' 2>&1";
    // The shell returns the status of the last command in the pipe, that is of s_client under
    // timeout, not of printf.
    int код = std::system(команда.c_str());
    Рукопожатие р;
    р.вывод = прочитать_файл(вывод);
    // Both signs are needed: s_client must end with 0, and its report must not say that no cipher
    // was agreed.
    р.вышло = код == 0 && р.вывод.find("Cipher is (NONE)") == std::string::npos;
    return р;
}

TEST(Командная_строка, tls_только_1_2_и_1_3_с_прямой_секретностью_и_aead) {
    Временная_папка служебная, корень;
    std::string сертификат = служебная.путь + "/cert.pem", ключ = служебная.путь + "/key.pem";
    std::string команда = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
                          " -keyout '" + ключ + "' -out '" + сертификат + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(команда.c_str()), 0) << "openssl is needed to make a certificate";
    Запущенный_сервер сервер;
    int порт = сервер.запустить(корень.путь, ТОКЕН, {"--tls-cert", сертификат, "--tls-key", ключ});
    ASSERT_GT(порт, 0) << сервер.текст_журнала();
    // SECLEVEL=0 lets the client itself offer what it would refuse by default.
    struct Случай {
        const char* доводы;
        bool принят;
    };
    // The accepted TLS 1.2 suites all pair ECDHE with an AEAD cipher. The last case is refused
    // although DHE has forward secrecy and GCM is AEAD, so the server's list is narrower than
    // those two properties.
    const Случай случаи[] = {
        {"-tls1_3", true},
        {"-tls1_2 -cipher ECDHE-RSA-AES256-GCM-SHA384", true},
        {"-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256", true},
        {"-tls1_2 -cipher ECDHE-RSA-CHACHA20-POLY1305", true},
        {"-tls1_1 -cipher DEFAULT@SECLEVEL=0", false},
        {"-tls1 -cipher DEFAULT@SECLEVEL=0", false},
        {"-tls1_2 -cipher ECDHE-RSA-AES128-SHA@SECLEVEL=0", false},     // CBC
        {"-tls1_2 -cipher ECDHE-RSA-AES256-SHA384@SECLEVEL=0", false},  // CBC
        {"-tls1_2 -cipher AES256-GCM-SHA384@SECLEVEL=0", false},        // no forward secrecy
        {"-tls1_2 -cipher DHE-RSA-AES128-GCM-SHA256@SECLEVEL=0", false},
    };
    for (const Случай& с : случаи) {
        Рукопожатие р = рукопожатие(порт, с.доводы);
        EXPECT_EQ(р.вышло, с.принят) << с.доводы << "\n" << р.вывод;
    }
    // The server, not the client, picks the cipher: the client's first
    // choice is AES-128, the server's AES-256.
    Рукопожатие р = рукопожатие(
        порт, "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384");
    EXPECT_NE(р.вывод.find("Cipher is ECDHE-RSA-AES256-GCM-SHA384"), std::string::npos) << р.вывод;
    // A renegotiation the client starts ends the connection: the request
    // after it gets no reply, where without it the same request does.
    const std::string запрос_мимо =
        "GET /api/x HTTP/1.1\\r\\nHost: x\\r\\nAuthorization: Bearer " + ТОКЕН + "\\r\\n\\r\\n";
    // The control for the next step: a 404 is enough, since any HTTP reply shows that a request
    // sent this way reaches the server and is answered.
    р = рукопожатие(порт, "-tls1_2", запрос_мимо);
    EXPECT_NE(р.вывод.find("HTTP/1.1 404"), std::string::npos) << р.вывод;
    // s_client takes input beginning with R as its own command to renegotiate. TLS 1.3 has no
    // renegotiation, so the version is fixed at 1.2.
    р = рукопожатие(порт, "-tls1_2", "R\\n" + запрос_мимо);
    // s_client prints this word when it acts on the command, which shows that the R was not simply
    // sent as data.
    EXPECT_NE(р.вывод.find("RENEGOTIATING"), std::string::npos) << р.вывод;
    EXPECT_EQ(р.вывод.find("HTTP/1.1"), std::string::npos) << р.вывод;
}

}  // namespace
